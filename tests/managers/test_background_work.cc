#include "core/event_channel.h"
#include "core/exception.h"
#include "managers/background_work.h"

#include <gtest/gtest.h>
#include <vector>

// A job whose failure escaped it reaches the user as an error, and the jobs
// after it still run.
TEST(BackgroundWork, AJobThatThrowsIsSaidAndTheNextOneRuns)
{
    EventChannel events;
    std::vector<CoreEvent> news;
    events.signal_event().connect([&news](const CoreEvent& event) { news.push_back(event); });
    bool next_ran = false;
    {
        BackgroundWork work(events);
        work.post([]() { throw Exception("The disk went away"); });
        work.post([&next_ran]() { next_ran = true; });
        work.wait_until_idle();
    }
    events.deliver();
    EXPECT_TRUE(next_ran);
    ASSERT_EQ(1u, news.size());
    EXPECT_EQ(EventKind::ERROR, news[0].kind);
    EXPECT_EQ("The disk went away", news[0].text);
}
