#include "ui/epg_event_dialog.h"
#include "ui/widgets.h"

#include "tests/ui/ui_fixture.h"

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <pango/pango.h>

// What the programme dialog shows, from a programme's texts and times.

namespace {

EpgEvent make_event(const char* title, const char* subtitle, const char* description)
{
    EpgEvent event;
    event.start_time = 1800000000;
    event.duration = 3600;
    EpgEventText text;
    text.title = title;
    text.subtitle = subtitle;
    text.description = description;
    event.texts.push_back(text);
    return event;
}

}

TEST(EpgEventDialog, WatchNowFromTheStartToTheEndBothIncluded)
{
    const EpgEvent event = make_event("News", "", "");
    struct Case { time_t now; bool on; };
    const Case cases[] = {{1799999999, false}, {1800000000, true}, {1800003600, true}, {1800003601, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(c.on, EpgEventDialog::is_on_now(event, c.now));
    }
}

TEST(EpgEventDialog, TextsFromTheAirShowAsTheyAreAndASubtitleStandsInForAMissingDescription)
{
    struct Case
    {
        const char* subtitle;
        const char* description;
        const char* channel;
        const char* second_line;
        const char* times_start;
        const char* last_line;
    };
    const Case cases[] = {
        {"Part <2>", "a & b %s %1", "Film & <Serie>", "<b><i>Part &lt;2&gt;</i></b>", "<i>Film &amp; &lt;Serie&gt;, ",
         "a &amp; b %s %1"},
        {"Part <2>", "", "", "<b><i></i></b>", "<i>", "Part &lt;2&gt;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        const Glib::ustring markup = EpgEventDialog::get_information_markup(
            make_event("<b>Tom & Jerry</b>", c.subtitle, c.description), c.channel);
        EXPECT_EQ(0u, markup.find("<b>&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;</b>\n")) << markup;
        EXPECT_NE(std::string::npos, markup.raw().find(std::string("\n") + c.second_line + "\n")) << markup;
        // The channel leads the line of times, before the day.
        EXPECT_NE(std::string::npos, markup.raw().find(std::string(c.second_line) + "\n" + c.times_start +
                                                        make_event("", "", "").get_start_time_text().raw()))
            << markup;
        EXPECT_EQ(markup.raw().size() - strlen(c.last_line), markup.raw().rfind(c.last_line)) << markup;
        EXPECT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr)) << markup;
    }
}

namespace {

class EpgEventDialogOnScreen : public UiFixture
{
};

}

// Fifteen extended event descriptors hold 3.7 kB: the dialog must not grow
// past the screen and take Record and Close with it.
TEST_F(EpgEventDialogOnScreen, LongDescriptionScrollsAndTheButtonsStayOnTheScreen)
{
    set_up("");
    EpgEventDialog* dialog = &require_derived_widget<EpgEventDialog>(get_builder(), "dialog_epg_event", core());
    std::string long_text;
    while (long_text.size() < 3700)
    {
        long_text += "A sentence of the programme's long description, as a broadcaster sends it. ";
    }
    struct Case
    {
        std::string description;
        bool scrolls;
    };
    const Case cases[] = { { long_text, true }, { "A short description.", false } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description.size());
        Gtk::ScrolledWindow* scrolled = nullptr;
        get_builder()->get_widget("scrolled_window_epg_event_information", scrolled);
        ASSERT_NE(nullptr, scrolled);
        UiSteps steps;
        steps.then("the dialog shows", [&]() { return dialog->get_visible() && dialog->is_realized(); },
                   [&]() {
                       pump(200);
                       const int screen_height = dialog->get_screen()->get_height();
                       int x = 0;
                       int y = 0;
                       dialog->get_window()->get_origin(x, y);
                       EXPECT_LE(y + dialog->get_height(), screen_height);
                       Gtk::Widget* close = nullptr;
                       get_builder()->get_widget("button_epg_event_dialog_close", close);
                       const Gtk::Allocation button = close->get_allocation();
                       EXPECT_LE(button.get_y() + button.get_height(), dialog->get_height());
                       Gtk::Adjustment* scroll = scrolled->get_vadjustment();
                       EXPECT_EQ(c.scrolls, scroll->get_upper() > scroll->get_page_size() + 1)
                           << scroll->get_upper() << " over " << scroll->get_page_size();
                       Gtk::Widget* label = nullptr;
                       get_builder()->get_widget("label_epg_event_information", label);
                       EXPECT_LT(scrolled->get_allocation().get_height() - label->size_request().height, 10)
                           << "blank below the text";
                       click(get_builder(), "button_epg_event_dialog_close");
                   });
        steps.start();
        dialog->show_event(make_event("Film", "", c.description.c_str()));
        EXPECT_TRUE(steps.is_done());
    }
}
