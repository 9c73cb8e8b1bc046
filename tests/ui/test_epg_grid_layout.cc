#include "ui/epg_grid_layout.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

// Where a guide row puts its programmes, in table columns (column 1 + m is
// minute m of the window).

namespace {

const time_t window_start = 1800000000 / 60 * 60;

EpgEvent make_event(int start_minute, int minutes)
{
    EpgEvent event;
    event.start_time = window_start + start_minute * 60;
    event.duration = minutes * 60;
    return event;
}

struct Placed
{
    int left;
    int right;
    int event;  // index into the row's events, -1 for a gap
    const char* gap_text;
};

}

TEST(EpgGridLayout, ProgrammesAndGapsFillTheRow)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> events;  // start minute, length
        std::vector<Placed> expected;
    };
    const Case cases[] = {
        {"20:00 to 21:30 in a window from 19:30", {{30, 90}}, {{1, 31, -1, "Unknown program"}, {31, 121, 0, ""},
                                                               {121, 181, -1, "Unknown program"}}},
        {"an empty row", {}, {{1, 181, -1, "Unknown program"}}},
        {"begun before the window; a second such one skipped", {{-20, 50}, {-10, 60}},
         {{1, 31, 0, ""}, {31, 181, -1, "Unknown program"}}},
        {"one minute of overlap skips the second", {{0, 60}, {59, 61}, {120, 60}},
         {{1, 61, 0, ""}, {61, 121, -1, "Unknown program"}, {121, 181, 2, ""}}},
        {"a five-minute hole", {{0, 60}, {65, 115}}, {{1, 61, 0, ""}, {61, 66, -1, "-"}, {66, 181, 1, ""}}},
        {"a ten-minute hole", {{0, 60}, {70, 110}},
         {{1, 61, 0, ""}, {61, 71, -1, "Unknown program"}, {71, 181, 1, ""}}},
        {"under a minute wide", {{10, 0}}, {{1, 181, -1, "Unknown program"}}},
        {"running past the window's end", {{150, 120}}, {{1, 151, -1, "Unknown program"}, {151, 181, 0, ""}}},
        {"ended before the window", {{-60, 30}}, {{1, 181, -1, "Unknown program"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EpgEventList events;
        for (const std::pair<int, int>& event : c.events)
        {
            events.push_back(make_event(event.first, event.second));
        }
        std::vector<const EpgEvent*> order;
        for (const EpgEvent& event : events)
        {
            order.push_back(&event);
        }
        std::vector<EpgGridCell> cells = place_epg_events(events, window_start, 180);
        ASSERT_EQ(c.expected.size(), cells.size());
        for (size_t i = 0; i < cells.size(); i++)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.expected[i].left, cells[i].left);
            EXPECT_EQ(c.expected[i].right, cells[i].right);
            if (c.expected[i].event < 0)
            {
                EXPECT_EQ(nullptr, cells[i].event);
                EXPECT_EQ(c.expected[i].gap_text, get_gap_text(cells[i]));
            }
            else
            {
                EXPECT_EQ(order[c.expected[i].event], cells[i].event);
            }
        }
    }
}

TEST(EpgGridLayout, BroadcastTextsReachMarkupEscapedAndTooltipsAsTheyAre)
{
    EpgEvent event = make_event(0, 30);
    EpgEventText text;
    text.title = "<b>Tom & Jerry</b> 100%s";
    text.subtitle = "  Part <2>  ";
    text.description = "a & b %s";
    event.texts.push_back(text);
    const Glib::ustring markup = get_programme_markup(event, false);
    EXPECT_EQ("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt; 100%s", markup);
    EXPECT_TRUE(pango_parse_markup(get_programme_markup(event, true).c_str(), -1, 0, nullptr, nullptr, nullptr,
                                   nullptr));
    const Glib::ustring tooltip = get_programme_tooltip(event);
    EXPECT_EQ(0u, tooltip.find("<b>Tom & Jerry</b> 100%s\n"));
    EXPECT_NE(std::string::npos, tooltip.raw().find(")\nPart <2> - a & b %s")) << tooltip;
}
