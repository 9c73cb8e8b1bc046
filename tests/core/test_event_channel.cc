#include "core/event_channel.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// News posted from several threads at once arrives whole, each thread's in
// its order, on the thread whose main context runs the channel.
TEST(EventChannel, NewsFromManyThreadsArrivesWholeInOrderOnTheReceivingThread)
{
    const unsigned int threads = 4;
    const unsigned int each = 2000;
    EventChannel events;
    std::vector<std::vector<unsigned int>> received(threads);
    const std::thread::id receiver = std::this_thread::get_id();
    size_t elsewhere = 0;
    events.signal_event().connect([&](const CoreEvent& event) {
        elsewhere += std::this_thread::get_id() == receiver ? 0 : 1;
        received.at(event.channel_id / each).push_back(event.channel_id % each);
    });
    std::vector<std::thread> posters;
    for (unsigned int t = 0; t < threads; t++)
    {
        posters.emplace_back([&events, t]() {
            for (unsigned int i = 0; i < each; i++)
            {
                events.post(EventKind::STATE_CHANGED, t * each + i);
            }
        });
    }
    for (std::thread& poster : posters)
    {
        poster.join();
    }
    // One wake-up stands for all that wait: the main loop needs few turns.
    for (int turn = 0; turn < 100 && events.get_pending() > 0; turn++)
    {
        Glib::MainContext::get_default()->iteration(false);
    }
    EXPECT_EQ(0u, events.get_pending());
    EXPECT_EQ(0u, elsewhere);
    for (unsigned int t = 0; t < threads; t++)
    {
        ASSERT_EQ(each, received[t].size()) << "thread " << t;
        for (unsigned int i = 0; i < each; i++)
        {
            ASSERT_EQ(i, received[t][i]) << "thread " << t;
        }
    }
}
