/*
 * Posts events to an EventChannel and checks which of them a ProblemLog keeps as unread problems.
 * The first test runs a table of event sequences, each against a new channel and log, and compares
 * the result as the text and count that describe() gives. The second floods one log to find its
 * limit. In both, the log is built before the first post, and deliver() comes before the list is
 * read.
 */
#include "core/event_channel.h"
#include "managers/channel_manager.h"
#include "managers/problem_log.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const char* const TUNER_0 = "/dev/dvb/adapter0/frontend0";
const char* const TUNER_1 = "/dev/dvb/adapter1/frontend0";

// The default channel 3 is the one the first test adds as "Quiva Drei"; the case that passes 9
// names a channel that does not exist.
CoreEvent make_event(EventKind kind, const char* text, const char* device = "", bool lasting = false,
                     unsigned int channel_id = 3)
{
    CoreEvent event = CoreEvent::make(kind, channel_id, text);
    event.device = device;
    event.lasting = lasting;
    return event;
}

// "text xN" for each unread problem, oldest first.
std::vector<std::string> describe(const ProblemLog& log)
{
    std::vector<std::string> lines;
    for (const Problem& problem : log.get_unread())
    {
        lines.push_back(problem.text.raw() + " x" + std::to_string(problem.count));
    }
    return lines;
}

}

// What stays for the user to read, and what a later event takes away.
TEST(ProblemLog, KeepsWhatNeedsTheUserUntilRead)
{
    struct Case
    {
        const char* name;
        std::vector<CoreEvent> events;
        std::vector<std::string> unread;
    };
    // The order of the expected lines matters. In the third case the repeated failure is counted
    // as x2 and moves behind "Not saved", which came after its first occurrence. In the last case
    // the failed recording has the same text and device as the lost tuner and still stays, so a
    // regained tuner clears by kind of event as well as by device.
    const Case cases[] = {
        {"transient news is not kept",
         {make_event(EventKind::ERROR, "Invalid channel index"), make_event(EventKind::DISPLAY_FAILED, "No lock"),
          make_event(EventKind::RECORDING_ENDED, "/tmp/a.mpeg"), make_event(EventKind::STATE_CHANGED, "")},
         {}},
        {"a failed recording names its channel if it still has one, a lasting error is kept as it is",
         {make_event(EventKind::RECORDING_FAILED, "No space left on device"),
          make_event(EventKind::RECORDING_FAILED, "File too large", "", false, 9),
          make_event(EventKind::ERROR, "The channels could not be saved: disk I/O error", "", true)},
         {"Recording 'Quiva Drei' failed: No space left on device x1", "A recording failed: File too large x1",
          "The channels could not be saved: disk I/O error x1"}},
        {"the same again counts and moves last",
         {make_event(EventKind::RECORDING_FAILED, "Permission denied"),
          make_event(EventKind::ERROR, "Not saved", "", true), make_event(EventKind::RECORDING_FAILED, "Permission denied")},
         {"Not saved x1", "Recording 'Quiva Drei' failed: Permission denied x2"}},
        {"a tuner that is back takes only its own loss away",
         {make_event(EventKind::TUNER_LOST, "Tuner 'A' is gone", TUNER_0),
          make_event(EventKind::TUNER_LOST, "", TUNER_1), make_event(EventKind::RECORDING_FAILED, "Tuner 'A' is gone", TUNER_0),
          make_event(EventKind::TUNER_REGAINED, "", TUNER_0)},
         {std::string("The tuner '") + TUNER_1 + "' has lost its signal x1",
          "Recording 'Quiva Drei' failed: Tuner 'A' is gone x1"}},
    };
    ChannelManager channels;
    Channel channel;
    channel.channel_id = 3;
    channel.name = "Quiva Drei";
    channels.add_channels({channel});
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EventChannel events;
        // New for each case, so no problem or count carries over; the channels are only looked up
        // and can be shared.
        ProblemLog log(events, channels);
        for (const CoreEvent& event : test.events)
        {
            events.post(event);
        }
        events.deliver();
        EXPECT_EQ(test.unread, describe(log));
        log.mark_all_read();
        EXPECT_TRUE(log.get_unread().empty());
    }
}

// Something that fails again and again in new words keeps the newest hundred.
TEST(ProblemLog, KeepsTheNewestHundred)
{
    ChannelManager channels;
    EventChannel events;
    ProblemLog log(events, channels);
    for (int i = 1; i <= 150; i++)
    {
        // The number makes each text different, since equal ones would fold into a single problem
        // with a count of 150.
        events.post(make_event(EventKind::ERROR, ("Not saved " + std::to_string(i)).c_str(), "", true));
    }
    events.deliver();
    // 150 posted less 100 kept drops 1 to 50, so the oldest left is 51. The ASSERT keeps front()
    // and back() from being called on an empty list.
    ASSERT_EQ(100u, log.get_unread().size());
    EXPECT_EQ("Not saved 51", log.get_unread().front().text);
    EXPECT_EQ("Not saved 150", log.get_unread().back().text);
}
