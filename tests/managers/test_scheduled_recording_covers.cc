#include "managers/scheduled_recording.h"

#include <gtest/gtest.h>

// Whether a recording counts as recording a programme: what makes the guide
// show its record image and a second right click cancel it.

TEST(ScheduledRecordingCovers, AProgrammeIsCoveredByARecordingOfExactlyItsTimeButNotItsNeighbours)
{
    ScheduledRecording recording;
    recording.start_time = 72000;
    recording.duration = 3600;
    struct Case { const char* what; time_t start; time_t end; bool covered; };
    const Case cases[] = {
        {"the programme it was made from, no padding", 72000, 75600, true},
        {"a shorter programme inside it", 72600, 75000, true},
        {"the programme before, ending at its start", 68400, 72000, false},
        {"the programme after, starting at its end", 75600, 79200, false},
        {"a programme running a second longer", 72000, 75601, false},
        {"a programme starting a second earlier", 71999, 75600, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.covered, recording.covers(c.start, c.end));
    }
}
