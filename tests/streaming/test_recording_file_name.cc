#include <gtest/gtest.h>

#include "streaming/recording_file_name.h"

TEST(RecordingFileName, NamesFromChannelDescriptionAndTime)
{
    struct Case
    {
        const char* channel;
        const char* description;
        bool remove_colon;
        const char* expected;
    };
    const Case cases[] = {
        {"Das Erste/HD", "", false, "Das Erste_HD - Tue 22 Dec 2026 01:05:00 UTC.mpeg"},
        {"Das Erste/HD", "", true, "Das Erste_HD - Tue 22 Dec 2026 01_05_00 UTC.mpeg"},
        {"ZDF", "News: 19/20", false, "News: 19_20 - ZDF - Tue 22 Dec 2026 01:05:00 UTC.mpeg"},
        {"A/B/C", "x:y", true, "x_y - A_B_C - Tue 22 Dec 2026 01_05_00 UTC.mpeg"},
        // Bidirectional controls and C0 codes from a channels.conf or the air.
        {"Eins\a\x1B[2J", "Holiday \u202Egpj.exe", false, "Holiday gpj.exe - Eins[2J - Tue 22 Dec 2026 01:05:00 UTC.mpeg"},
        {"Zwei", "Line\nbreak\u2067x\u2069", false, "Line breakx - Zwei - Tue 22 Dec 2026 01:05:00 UTC.mpeg"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, make_recording_file_name(c.channel, c.description, "Tue 22 Dec 2026 01:05:00 UTC",
                                                       c.remove_colon)
                                  .raw());
    }
}
