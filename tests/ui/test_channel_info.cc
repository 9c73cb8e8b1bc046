/*
 * Checks the lines describe_channel makes from a channel and its guide at a given moment. The
 * guides are written in minutes after a fixed start, which make_event turns into event times, so
 * minute 30 reads as 10:30 in the expected text. The time zone has to be set before the lines are
 * made, as the clock times depend on it.
 */
#include "ui/channel_info.h"

#include "tests/dvb/section_test_support.h"

#include <gtest/gtest.h>

// What the on-screen display says about a channel. Times run in a zone an
// hour east of UTC, where the guide's time scale is two hours from the
// clock on the wall: a missed conversion shows in every line.

namespace {

// 08:00 UTC on the guide's scale; 10:00 on the wall an hour east.
const time_t eight = 1800000000;

// Minutes become seconds: start 45 and length 15 give eight + 2700 and a duration of 900, shown as
// 10:45 - 11:00.
EpgEvent make_event(int event_id, int start_minute, int minutes, const char* title)
{
    EpgEvent event;
    event.event_id = event_id;
    event.start_time = eight + start_minute * 60;
    event.duration = minutes * 60;
    EpgEventText text;
    text.title = title;
    event.texts.push_back(text);
    return event;
}

struct Programme
{
    int start_minute;
    int minutes;
    const char* title;
};

}

TEST(ChannelInfo, NowAndNextFromTheGuide)
{
    struct Case
    {
        const char* what;
        std::vector<Programme> guide;
        int now_minute;
        const char* current;
        const char* next;
    };
    // In the overlap case, News runs until minute 60 and Late start begins at 30, so Sport at 60
    // is next.
    const Case cases[] = {
        {"nothing in the guide", {}, 10, "No programme information", ""},
        {"one on now, one after it", {{0, 30, "News"}, {30, 90, "Film"}}, 10, "10:00 - 10:30  News",
         "10:30 - 12:00  Film"},
        {"a break between them", {{0, 30, "News"}, {45, 15, "Weather"}}, 29, "10:00 - 10:30  News",
         "10:45 - 11:00  Weather"},
        {"one overlapping the current is not next", {{0, 60, "News"}, {30, 60, "Late start"}, {60, 30, "Sport"}},
         20, "10:00 - 11:00  News", "11:00 - 11:30  Sport"},
        {"in a break: nothing now, the next one after it", {{0, 30, "News"}, {60, 30, "Sport"}}, 40,
         "No programme information", "11:00 - 11:30  Sport"},
        {"only past programmes", {{0, 30, "News"}}, 45, "No programme information", ""},
        {"the last one on now", {{0, 30, "News"}}, 15, "10:00 - 10:30  News", ""},
        {"too far ahead to be next", {{0, 30, "News"}, {20 * 60, 30, "Tomorrow"}}, 15, "10:00 - 10:30  News", ""},
        {"controls from the air stripped", {{0, 30, "\u202eNews\u202c\a"}}, 5, "10:00 - 10:30  News", ""},
    };
    // In a POSIX zone string the offset counts westwards, so -1 means an hour east of UTC.
    ScopedZone zone("<+01>-1");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Channel channel;
        channel.name = "Quiva Eins";
        int event_id = 1;
        for (const Programme& programme : c.guide)
        {
            channel.epg_events.add(make_event(event_id++, programme.start_minute, programme.minutes, programme.title));
        }
        const ChannelInfo info = describe_channel(channel, 1, false, eight + c.now_minute * 60);
        EXPECT_EQ(c.current, info.current);
        EXPECT_EQ(c.next, info.next);
    }
}

TEST(ChannelInfo, HeadingNamesNumberAndChannelPlainly)
{
    // The direction controls and the bell must go while the blanks between the words stay. No zone
    // is set, as the heading holds no time.
    Channel channel;
    channel.name = "Quiva \u202eKlassik\u202c Radio\a";
    EXPECT_EQ("12  Quiva Klassik Radio", describe_channel(channel, 12, true, eight).heading);
}
