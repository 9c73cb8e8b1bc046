#include "managers/auto_record.h"
#include "managers/core.h"
#include "tests/support/database_test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/minute_work.h"

#include <future>
#include <thread>

// The minute's work on a core of the test's own, with the database kept
// busy by another thread, as a long save of the worker's own would.

namespace {

class MinuteWorkTest : public UiFixture
{
protected:
    void SetUp() override { set_up(""); }
};

}

TEST_F(MinuteWorkTest, SavesOnTheWorkerWhileTheMainLoopGoesOnAndSaysWhenDone)
{
    Channel channel;
    channel.channel_id = 1;
    channel.name = "Eins";
    channel.transponder.frontend_type = FE_OFDM;
    channel.transponder.frontend_parameters.frequency = 578000000;
    EpgEvent event;
    event.channel_id = 1;
    event.event_id = 7;
    event.start_time = get_utc_time();
    event.duration = 600;
    event.texts.push_back({0, 0, "deu", "Nachrichten", "", ""});
    channel.epg_events.add(event);
    core().get_channel_manager().add_channel(channel);
    int updates = 0;
    core().get_events().signal_event().connect([&](const CoreEvent& news) {
        updates += news.kind == EventKind::STATE_CHANGED ? 1 : 0;
    });

    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&]() {
        std::lock_guard<std::recursive_mutex> database(core().get_connection().get_lock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    AutoRecord auto_record(core());
    MinuteWork work(core(), auto_record);
    work.start();
    // On the GUI thread the first tick would wait here for the database.
    EXPECT_TRUE(wait_until([&] { return core().get_background_work().is_busy(); }, 5000));
    pump(300);
    // The GUI thread's part of the minute (once more should the minute turn).
    EXPECT_GE(updates, 1);
    EXPECT_TRUE(core().get_channel_manager().is_dirty());
    const int before = updates;
    release.set_value();
    holder.join();

    // The worker's part says when it is done.
    EXPECT_TRUE(wait_until([&] { return !core().get_background_work().is_busy() && updates > before; }, 10000));
    EXPECT_FALSE(core().get_channel_manager().is_dirty());
    EXPECT_EQ("Nachrichten", query_value(get_database(), "SELECT title FROM epg_event_text"));
}
