#include "managers/scheduled_recording.h"
#include "tests/managers/time_zone_fixture.h"

#include <gtest/gtest.h>

namespace {

ScheduledRecording make_recording(int recurring_type, time_t start, int minutes)
{
    ScheduledRecording recording;
    recording.recurring_type = recurring_type;
    recording.start_time = start;
    recording.duration = minutes * 60;
    return recording;
}

const char* const BERLIN = "CET-1CEST,M3.5.0,M10.5.0/3";
const char* const NEW_YORK = "EST5EDT,M3.2.0,M11.1.0";
const char* const SYDNEY = "AEST-10AEDT,M10.1.0,M4.1.0/3";

// Each case starts at a local time and walks on by its rule, keeping the
// time of day of that first start.
TEST(ScheduledRecordingTest, NextStartKeepsTheWallClockTime)
{
    struct Case
    {
        const char* zone;
        int recurring_type;
        int year, month, day, hour, minute;
        std::vector<std::string> next;
    };
    const Case cases[] = {
        // Summer time begins on 28 March 2027 and ends on 31 October 2027.
        { BERLIN, RECURRING_TYPE_EVERY_DAY, 2027, 3, 27, 20, 0, { "2027-03-28 Sun 20:00", "2027-03-29 Mon 20:00" } },
        { BERLIN, RECURRING_TYPE_EVERY_DAY, 2027, 10, 30, 20, 0, { "2027-10-31 Sun 20:00", "2027-11-01 Mon 20:00" } },
        { BERLIN, RECURRING_TYPE_EVERY_WEEK, 2027, 3, 22, 20, 0, { "2027-03-29 Mon 20:00", "2027-04-05 Mon 20:00" } },
        { BERLIN, RECURRING_TYPE_EVERY_WEEK, 2027, 10, 25, 20, 0, { "2027-11-01 Mon 20:00" } },
        { BERLIN, RECURRING_TYPE_EVERY_WEEKDAY, 2027, 3, 25, 20, 0,
          { "2027-03-26 Fri 20:00", "2027-03-29 Mon 20:00", "2027-03-30 Tue 20:00" } },
        { BERLIN, RECURRING_TYPE_EVERY_WEEKDAY, 2027, 3, 27, 20, 0, { "2027-03-29 Mon 20:00" } },
        { BERLIN, RECURRING_TYPE_EVERY_WEEKDAY, 2027, 3, 28, 20, 0, { "2027-03-29 Mon 20:00" } },
        { BERLIN, RECURRING_TYPE_ONCE, 2027, 3, 28, 20, 0, { "2027-03-28 Sun 20:00" } },
        { BERLIN, 9, 2027, 3, 28, 20, 0, { "2027-03-28 Sun 20:00" } },
        // 02:30 does not exist on the day summer time begins: that day it is
        // 03:30 on the clock, every later day 02:30 again.
        { BERLIN, RECURRING_TYPE_EVERY_DAY, 2027, 3, 27, 2, 30,
          { "2027-03-28 Sun 03:30", "2027-03-29 Mon 02:30", "2027-03-30 Tue 02:30" } },
        { BERLIN, RECURRING_TYPE_EVERY_WEEK, 2027, 3, 21, 2, 30, { "2027-03-28 Sun 03:30", "2027-04-04 Sun 02:30" } },
        // 02:30 comes twice on the day summer time ends.
        { BERLIN, RECURRING_TYPE_EVERY_DAY, 2027, 10, 30, 2, 30, { "2027-10-31 Sun 02:30", "2027-11-01 Mon 02:30" } },
        { NEW_YORK, RECURRING_TYPE_EVERY_DAY, 2027, 3, 13, 2, 30,
          { "2027-03-14 Sun 03:30", "2027-03-15 Mon 02:30", "2027-03-16 Tue 02:30" } },
        { NEW_YORK, RECURRING_TYPE_EVERY_WEEKDAY, 2027, 3, 12, 2, 0, { "2027-03-15 Mon 02:00" } },
        { NEW_YORK, RECURRING_TYPE_EVERY_DAY, 2027, 11, 6, 1, 30, { "2027-11-07 Sun 01:30", "2027-11-08 Mon 01:30" } },
        // Summer in the south: it begins on 3 October and ends on 4 April.
        { SYDNEY, RECURRING_TYPE_EVERY_DAY, 2027, 10, 2, 2, 15, { "2027-10-03 Sun 03:15", "2027-10-04 Mon 02:15" } },
        { SYDNEY, RECURRING_TYPE_EVERY_WEEK, 2027, 3, 28, 2, 30, { "2027-04-04 Sun 02:30", "2027-04-11 Sun 02:30" } },
        { SYDNEY, RECURRING_TYPE_EVERY_DAY, 2027, 4, 3, 20, 0, { "2027-04-04 Sun 20:00", "2027-04-05 Mon 20:00" } },
    };
    for (const Case& test : cases)
    {
        TimeZone zone(test.zone);
        time_t start = TimeZone::local(test.year, test.month, test.day, test.hour, test.minute);
        SCOPED_TRACE(std::string(test.zone) + " type " + std::to_string(test.recurring_type) + " from " +
                     TimeZone::text(start));
        const int time_of_day = get_local_time_of_day(start);
        for (const std::string& expected : test.next)
        {
            start = get_next_start_time(start, test.recurring_type, time_of_day);
            EXPECT_EQ(expected, TimeZone::text(start));
        }
    }
}

TEST(ScheduledRecordingTest, Overlaps)
{
    TimeZone zone;
    time_t wednesday = TimeZone::local(2027, 5, 5, 20, 0);
    time_t monday = TimeZone::local(2027, 5, 10, 20, 0);
    time_t before_spring = TimeZone::local(2027, 3, 26, 20, 0);
    struct Case
    {
        const char* what;
        ScheduledRecording a, b;
        bool overlap;
    };
    const Case cases[] = {
        { "daily and a later one-time inside it", make_recording(1, wednesday, 60),
          make_recording(0, wednesday + 2 * 86400 + 1800, 15), true },
        { "daily and a one-time starting at its end", make_recording(1, wednesday, 60),
          make_recording(0, wednesday + 2 * 86400 + 3600, 15), false },
        { "one-time and an earlier daily", make_recording(0, wednesday + 10 * 86400 + 600, 5),
          make_recording(1, wednesday, 60), true },
        { "weekly Monday and daily from Wednesday", make_recording(2, monday, 60),
          make_recording(1, wednesday, 60), true },
        { "weekly Monday and weekly Wednesday", make_recording(2, monday, 60),
          make_recording(2, wednesday, 60), false },
        { "weekdays and a Saturday one-time", make_recording(3, wednesday, 60),
          make_recording(0, wednesday + 3 * 86400, 60), false },
        { "weekdays and a Monday one-time", make_recording(3, wednesday, 60),
          make_recording(0, monday + 600, 60), true },
        { "two one-time apart", make_recording(0, wednesday, 60), make_recording(0, wednesday + 7200, 60), false },
        { "unknown type ends like once", make_recording(9, wednesday, 60),
          make_recording(0, wednesday + 86400, 60), false },
        // 20:00 stays 20:00 after the change: 20:30 on the Monday collides.
        { "daily across spring change", make_recording(1, before_spring, 60),
          make_recording(0, TimeZone::local(2027, 3, 29, 20, 30), 15), true },
        { "daily across spring change, an hour later", make_recording(1, before_spring, 60),
          make_recording(0, TimeZone::local(2027, 3, 29, 21, 0), 15), false },
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(test.overlap, test.a.overlaps(test.b)) << test.what;
        EXPECT_EQ(test.overlap, test.b.overlaps(test.a)) << test.what << " (reversed)";
    }
}

TEST(ScheduledRecordingTest, TimeOperations)
{
    ScheduledRecording once = make_recording(0, 1000, 10);
    ScheduledRecording daily = make_recording(1, 1000, 10);
    EXPECT_EQ(1600, once.get_end_time());
    EXPECT_FALSE(once.is_in(999));
    EXPECT_TRUE(once.is_in(1000));
    EXPECT_TRUE(once.is_in(1599));
    EXPECT_FALSE(once.is_in(1600));
    EXPECT_FALSE(once.is_old(1600));
    EXPECT_TRUE(once.is_old(1601));
    EXPECT_FALSE(daily.is_old(100000));
    EXPECT_TRUE(once.covers(1000, 1600));
    EXPECT_FALSE(once.covers(999, 1600));
    EXPECT_FALSE(once.covers(1000, 1601));

    struct Case
    {
        int duration;
        const char* text;
    };
    const Case cases[] = { { 59, "" }, { 60, "1 minute" }, { 3600, "1 hour" }, { 3660, "1 hour, 1 minute" },
                           { 5400, "1 hour, 30 minutes" }, { 7200, "2 hours" } };
    for (const Case& test : cases)
    {
        ScheduledRecording recording;
        recording.duration = test.duration;
        EXPECT_EQ(test.text, recording.get_duration_text()) << test.duration;
    }
}

}
