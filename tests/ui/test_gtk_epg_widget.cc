#include "core/configuration.h"
#include "core/options.h"
#include "managers/channel_manager.h"
#include "core/common.h"
#include "ui/gtk_epg_widget.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

// The guide grid of the real UI file, over channels of the process-wide
// channel manager.

namespace {

class EpgWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_ui";
        static char* args[] = {name, nullptr};
        static char** argv = args;
        static Gtk::Main kit(argc, argv);
        Configuration& configuration = get_configuration();
        configuration.set_int("epg_span_hours", 3);
        configuration.set_int("epg_page_size", 20);
        configuration.set_boolean("show_epg_header", false);
        builder = Gtk::Builder::create_from_file(QUIVA_SOURCE_DIR "/glade/quiva.ui");
        builder->get_widget_derived("scrolled_window_epg", widget);
        ASSERT_NE(nullptr, widget);
        builder->get_widget("window_main", window);
        window->show();
        pump();
    }

    void TearDown() override
    {
        get_channel_manager().clear();
        disable_epg = false;
        delete window;
    }

    static void pump()
    {
        while (Gtk::Main::events_pending())
        {
            Gtk::Main::iteration(false);
        }
    }

    void add_channels(unsigned int count, bool with_programme)
    {
        for (unsigned int i = 1; i <= count; i++)
        {
            Channel channel;
            channel.channel_id = i;
            channel.name = "Channel " + std::to_string(i);
            get_channel_manager().add_channel(channel);
        }
        if (with_programme)
        {
            EpgEvent event;
            event.event_id = 1;
            event.channel_id = 1;
            event.start_time = convert_now_to_guide_time() + 1800;
            event.duration = 5400;
            get_channel_manager().get_channels().front().epg_events.add(event);
        }
    }

    static time_t convert_now_to_guide_time();

    // (left, right) of the table's children in row 0, gaps and programmes only.
    std::vector<std::pair<int, int>> first_row_cells()
    {
        std::vector<std::pair<int, int>> cells;
        Gtk::Table& table = widget->get_table();
        for (Gtk::Widget* child : table.get_children())
        {
            guint left = 0, right = 0, top = 0;
            gtk_container_child_get(GTK_CONTAINER(table.gobj()), child->gobj(), "left-attach", &left,
                                    "right-attach", &right, "top-attach", &top, nullptr);
            if (top == 0 && left > 0)
            {
                cells.insert(cells.begin(), {int(left), int(right)});
            }
        }
        return cells;
    }

    Glib::RefPtr<Gtk::Builder> builder;
    GtkEpgWidget* widget = nullptr;
    Gtk::Window* window = nullptr;
};

time_t EpgWidget::convert_now_to_guide_time()
{
    return convert_to_utc_time(time(nullptr) / 60 * 60);
}

}

TEST_F(EpgWidget, PagesOfChannels)
{
    struct Case { unsigned int channels; int pages; unsigned int last_page_rows; };
    const Case cases[] = {{45, 3, 5}, {20, 1, 20}, {0, 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channels);
        get_channel_manager().clear();
        add_channels(c.channels, false);
        widget->update();
        Gtk::SpinButton* page = nullptr;
        builder->get_widget("spin_button_epg_page", page);
        double lower = 0, upper = 0;
        page->get_range(lower, upper);
        EXPECT_EQ(c.pages, int(upper));
        EXPECT_EQ(c.pages > 1, page->get_visible());
        page->set_value(c.pages);
        widget->rebuild();
        // One channel button and one gap per row: nothing is in the guide.
        EXPECT_EQ(2 * c.last_page_rows, widget->get_table().get_children().size());
    }
}

TEST_F(EpgWidget, AProgrammeSpansItsMinutesAndTheNowButtonFollowsTheOffset)
{
    add_channels(1, true);
    widget->rebuild();
    EXPECT_EQ(181u, widget->get_table().property_n_columns());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 31}, {31, 121}, {121, 181}}), first_row_cells());
    Gtk::Button* now = nullptr;
    Gtk::Button* next = nullptr;
    builder->get_widget("button_epg_now", now);
    builder->get_widget("button_epg_next", next);
    EXPECT_FALSE(now->get_sensitive());
    next->clicked();
    widget->rebuild();
    EXPECT_EQ(3 * 3600, widget->get_offset());
    EXPECT_TRUE(now->get_sensitive());

    disable_epg = true;
    now->clicked();
    widget->rebuild();
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 181}}), first_row_cells());
}
