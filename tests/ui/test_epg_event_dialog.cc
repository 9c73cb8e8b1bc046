#include "ui/epg_event_dialog.h"

#include <gtest/gtest.h>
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
