#include "core/exception.h"
#include "ui/channel_combo_box.h"
#include "ui/combo_box_text.h"

#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

// The choice widgets as the dialogs get them: derived from the UI file's
// combo boxes.

namespace {

const char combo_ui[] =
    "<interface><object class='GtkWindow' id='window'><child><object class='GtkVBox' id='box'>"
    "<child><object class='GtkComboBox' id='combo_text'/></child>"
    "<child><object class='GtkComboBox' id='combo_channels'/></child>"
    "</object></child></object></interface>";

class ComboBoxes : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_ui";
        static char* args[] = {name, nullptr};
        static char** argv = args;
        static Gtk::Main kit(argc, argv);
    }

    void SetUp() override
    {
        builder = Gtk::Builder::create_from_string(combo_ui);
        builder->get_widget_derived("combo_text", text);
        builder->get_widget_derived("combo_channels", channels);
        ASSERT_NE(nullptr, text);
        ASSERT_NE(nullptr, channels);
    }

    void TearDown() override
    {
        Gtk::Window* window = nullptr;
        builder->get_widget("window", window);
        delete window;
    }

    Glib::RefPtr<Gtk::Builder> builder;
    ComboBoxText* text = nullptr;
    ChannelComboBox* channels = nullptr;
};

Channel make_channel(guint id, const char* name)
{
    Channel channel;
    channel.channel_id = id;
    channel.name = name;
    return channel;
}

}

TEST_F(ComboBoxes, TextsAreChosenByTextOrValueAndTheLastMatchWins)
{
    EXPECT_THROW(text->get_active_text(), Exception);
    text->append_text("none", "");
    text->append_text("standard", "a");
    text->append_text("tvtime", "a");
    struct Case { const char* how; const char* wanted; const char* text; };
    const Case cases[] = {
        {"text", "standard", "standard"},
        {"value", "a", "tvtime"},
        {"text", "not there", "tvtime"},
        {"value", "", "none"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.how) + " " + c.wanted);
        if (std::string(c.how) == "text")
        {
            text->set_active_text(c.wanted);
        }
        else
        {
            text->set_active_value(c.wanted);
        }
        EXPECT_EQ(c.text, text->get_active_text());
    }
    text->clear_items();
    try
    {
        text->get_active_value();
        ADD_FAILURE() << "no exception on an empty list";
    }
    catch (const Exception& exception)
    {
        EXPECT_EQ("Failed to get active text value", exception.what());
    }
}

TEST_F(ComboBoxes, ChannelsAreChosenByIdAndAnEmptyListSaysSo)
{
    EXPECT_THROW(channels->get_selected_channel_id(), Exception);
    channels->load({make_channel(7, "One"), make_channel(9, "Two"), make_channel(11, "Three")});
    EXPECT_EQ(7u, channels->get_selected_channel_id());
    channels->set_selected_channel_id(11);
    EXPECT_EQ(11u, channels->get_selected_channel_id());
    channels->set_selected_channel_id(42);
    EXPECT_EQ(11u, channels->get_selected_channel_id());
    // Loading again replaces the rows rather than adding to them.
    channels->load({make_channel(3, "Only")});
    channels->set_selected_channel_id(11);
    EXPECT_EQ(3u, channels->get_selected_channel_id());
    channels->load({});
    EXPECT_THROW(channels->get_selected_channel_id(), Exception);
}
