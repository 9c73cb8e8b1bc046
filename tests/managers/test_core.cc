/*
 * Runs complete Core objects on virtual tuners and judges them by what they leave behind: growing
 * recordings, the order of log lines, the news they send and the rows in their SQLite databases. A
 * core is constructed with its options and database path, then has its database initialised, and
 * is started last. Destroying it stops its threads and does the final save, so the tests end a
 * core first and query its database afterwards. News waits in a queue until the GLib main context
 * runs or deliver() is called, which is why the tests that expect news do one or the other
 * themselves.
 */
#include "managers/core.h"
#include "managers/scan_thread.h"
#include "tests/managers/small_mux.h"
#include "tests/support/database_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/sample_tuner.h"
#include "tests/support/virtual_adapter.h"

#include <algorithm>
#include <chrono>
#include <glib/gstdio.h>
#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Whole cores side by side in one process, each on a tuner of its own of
// one virtual adapter, each with its own database, settings and news.

namespace {

// Shared by the virtual transponder and the channels made in the tests; a channel on another
// frequency would find no signal there.
const uint32_t FREQUENCY = 578000000;

off_t size_of(const std::string& path)
{
    struct stat status = {};
    // A file that does not exist yet gives -1, which is below every threshold used here, so a
    // polling test simply goes on waiting.
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// Polls every 20 ms, by default at most 500 times. It does not run the main context, so it suits
// conditions that other threads bring about, such as a file growing, but not the arrival of news.
bool wait_until(const std::function<bool()>& ready, int timeout_ms = 10000)
{
    for (int waited = 0; waited < timeout_ms && !ready(); waited += 20)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Asked once more so that a condition met during the last sleep still counts. This also runs
    // after a success, so ready must stay true and have no side effects.
    return ready();
}

// The index of the first line at or after from that starts with prefix, or -1.
int find_line(const std::vector<std::string>& lines, const std::string& prefix, int from = 0)
{
    // A negative start is treated as 0, and a start past the end finds nothing and gives -1.
    for (size_t i = std::max(0, from); i < lines.size(); i++)
    {
        // A line shorter than the prefix compares as different, so no length check is needed.
        if (lines[i].compare(0, prefix.size(), prefix) == 0)
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Gives each test a home folder and a virtual adapter with two tuners. The tests keep their cores
// in local variables, so these are gone before TearDown changes the folder back and before the
// adapter is destroyed.
class Cores : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VirtualAdapterConfig config;
        config.add_adapter("DVB-T").add_adapter("DVB-T");
        // One transponder serves both tuners, and its stream carries 101 and 102, one for each
        // core to record.
        config.add_transponder("T1", "0;1", FREQUENCY, "t1.ts", {{"lock_delay_ms", "0"}, {"bit_rate", "2000000"}});
        adapter.reset(new VirtualAdapter(config, {{"t1.ts", make_mux({{101, 0x200}, {102, 0x300}})}}));
        old_home = Glib::getenv("HOME");
        // HOME and the working folder belong to the whole process, so both are remembered here and
        // restored in TearDown.
        g_setenv("HOME", home.get_path().c_str(), TRUE);
        // Recordings go to the working folder while no recording folder is set.
        old_folder = Glib::get_current_dir();
        // On failure the test body is skipped but TearDown still runs; old_folder is already set
        // by then.
        ASSERT_EQ(0, chdir(home.get_path().c_str()));
    }

    void TearDown() override
    {
        // Has to come before the fixture is destroyed, or the process would still be standing in
        // the folder that home manages.
        EXPECT_EQ(0, chdir(old_folder.c_str()));
        g_setenv("HOME", old_home.c_str(), TRUE);
    }

    // A core on the adapter's tuner number, its database in the home.
    std::unique_ptr<Core> make_core(int tuner)
    {
        Options options;
        // Limits the core to a single frontend, so two cores never compete for one tuner.
        options.devices = adapter->get_device(tuner, "frontend0");
        std::unique_ptr<Core> core(new Core(options, home.file("core" + std::to_string(tuner) + ".db")));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(core->initialise_database({}));
        core->start();
        return core;
    }

    // Gives the file of the first stream found recording, or an empty string. If neither core
    // records, both names are empty and the test's ASSERT_NE fails; if just one does not,
    // size_of("") stays at -1 and the wait runs out.
    static std::string recording_of(Core& core)
    {
        for (const auto& thread : core.get_stream_manager().get_frontend_threads())
        {
            for (const auto& stream : thread->get_streams())
            {
                if (stream->is_recording())
                {
                    return stream->get_filename();
                }
            }
        }
        return "";
    }

    // Declared first and so destroyed last, after the adapter.
    TemporaryFolder home;
    std::unique_ptr<VirtualAdapter> adapter;
    std::string old_home;
    std::string old_folder;
};

}

TEST_F(Cores, TwoCoresRecordSideBySideAndEachEndsAloneWithItsThreadsJoinedBeforeItsSave)
{
    LogCapture log;
    std::unique_ptr<Core> first = make_core(0);
    std::unique_ptr<Core> second = make_core(1);
    ASSERT_EQ(1u, first->get_device_manager().get_frontends().size());
    ASSERT_EQ(1u, second->get_device_manager().get_frontends().size());
    const std::string first_tuner = first->get_device_manager().get_frontends().front()->get_path();
    EXPECT_NE(first_tuner, second->get_device_manager().get_frontends().front()->get_path());

    // Each core's news reaches its own subscribers only.
    std::vector<std::string> first_news;
    std::vector<std::string> second_news;
    first->get_events().signal_event().connect([&](const CoreEvent& event) { first_news.push_back(event.text); });
    second->get_events().signal_event().connect([&](const CoreEvent& event) { second_news.push_back(event.text); });
    first->get_events().post(EventKind::ERROR, 0, "first");
    second->get_events().post(EventKind::ERROR, 0, "second");
    // Both cores are served by this one default context. Draining it until nothing is pending
    // would also bring out news that had reached the wrong subscriber.
    while (Glib::MainContext::get_default()->iteration(false))
    {
    }
    EXPECT_EQ(std::vector<std::string>{"first"}, first_news);
    EXPECT_EQ(std::vector<std::string>{"second"}, second_news);

    // The test never calls save, so the rows it queries later come from the cores' own final
    // saves.
    first->get_channel_manager().add_channel(make_channel(0, "One", FREQUENCY, 101));
    second->get_channel_manager().add_channel(make_channel(0, "Two", FREQUENCY, 102));
    first->get_stream_manager().start_recording(first->get_channel_manager().get_channels().front());
    second->get_stream_manager().start_recording(second->get_channel_manager().get_channels().front());
    const std::string first_file = recording_of(*first);
    const std::string second_file = recording_of(*second);
    ASSERT_NE(first_file, second_file);
    // 188 bytes is one transport stream packet, so both files must pass 18800 bytes, or 100
    // packets, before the first core is ended.
    ASSERT_TRUE(wait_until([&] { return size_of(first_file) > 188 * 100 && size_of(second_file) > 188 * 100; }));

    // The first core ends while the second goes on recording.
    const size_t ending = log.get_lines().size();
    first.reset();
    const std::vector<std::string> lines = log.get_lines();
    const int joined = find_line(lines, "Frontend thread stopped and joined (" + first_tuner + ")", ending);
    const int saved = find_line(lines, "Saving channels", ending);
    // Both lines must exist before their order means anything: a missing join line would be -1 and
    // pass the comparison below.
    ASSERT_GE(joined, 0);
    ASSERT_GE(saved, 0);
    EXPECT_LT(joined, saved) << "the final save ran while the streams still ran";
    EXPECT_EQ((QueryResult{{"One"}}), query(home.file("core0.db"), "SELECT name FROM channel"));
    const off_t first_size = size_of(first_file);
    const off_t second_size = size_of(second_file);
    // Waiting for another 100 packets proves that the second core still records, and gives a stray
    // writer of the first file time to show itself in the next check.
    EXPECT_TRUE(wait_until([&] { return size_of(second_file) > second_size + 188 * 100; }));
    EXPECT_EQ(first_size, size_of(first_file));

    second.reset();
    EXPECT_EQ((QueryResult{{"Two"}}), query(home.file("core1.db"), "SELECT name FROM channel"));
    g_unlink(first_file.c_str());
    g_unlink(second_file.c_str());
}

// A core that never found a usable database saves nothing at its end.
TEST_F(Cores, ACoreWithoutItsDatabaseReadyWritesNothingAtItsEnd)
{
    {
        // Neither initialise_database() nor start() is called. The inner block destroys the core
        // before the file is queried.
        Core core(Options(), home.file("untouched.db"));
        core.get_channel_manager().add_channel(make_channel(0, "One", FREQUENCY, 101));
    }
    // sqlite_master lists the tables and indexes of an SQLite database, so 0 means that not even a
    // schema was written.
    EXPECT_EQ("0", query_value(home.file("untouched.db"), "SELECT COUNT(*) FROM sqlite_master"));
}

// The stored guide reaches the channels after the start, with news of it;
// a core that ends before the guide is in keeps every stored event.
TEST_F(Cores, TheStoredGuideFollowsTheChannelsAndAnEarlyEndLosesNone)
{
    const std::string database = home.file("guide.db");
    const int CHANNELS = 300;
    const time_t now = get_utc_time();
    {
        Core core(Options(), database);
        ASSERT_TRUE(core.initialise_database({}));
        ChannelManager& channels = core.get_channel_manager();
        for (int i = 0; i < CHANNELS; i++)
        {
            channels.add_channel(make_channel(0, "C" + std::to_string(i), FREQUENCY, 1000 + i));
        }
        // Comes before the events are made because they copy channel_id, and a channel needs its
        // stored id for them to refer to.
        channels.save(core.get_connection());
        for (Channel& channel : channels.get_channels())
        {
            for (int event_id = 1; event_id <= 20; event_id++)
            {
                EpgEvent event;
                event.channel_id = channel.channel_id;
                event.event_id = event_id;
                // Events lie back to back from ten minutes ahead: number 1 starts at now + 600 and
                // number 20 at now + 12000.
                event.start_time = now + 600 * event_id;
                event.duration = 600;
                event.texts.push_back({0, 0, "eng", "Title", "", ""});
                channel.epg_events.add(event);
            }
        }
    }
    // 20 events for 300 channels make 6000. They were added after the explicit save, so the end of
    // the core above must have stored them.
    const std::string stored = std::to_string(20 * CHANNELS);
    ASSERT_EQ(stored, query_value(database, "SELECT COUNT(*) FROM epg_event"));

    // The early end comes first, so the second pass also shows that the guide can still be loaded
    // in full afterwards.
    for (bool wait : {false, true})
    {
        SCOPED_TRACE(wait ? "until the guide is in" : "ended at once");
        Core core(Options(), database);
        ASSERT_TRUE(core.initialise_database({}));
        int news = 0;
        core.get_events().signal_event().connect([&news](const CoreEvent& event) {
            news += event.kind == EventKind::GUIDE_LOADED ? 1 : 0;
        });
        core.start();
        ChannelManager& channels = core.get_channel_manager();
        EXPECT_EQ(static_cast<size_t>(CHANNELS), channels.get_channels().size());
        if (wait)
        {
            core.wait_for_guide();
            EXPECT_TRUE(channels.are_guides_loaded());
            // The last channel is checked, as one near the front could be filled while loading is
            // still under way.
            EXPECT_EQ(20u, channels.get_channels().back().epg_events.size());
            // No main loop runs here, so the queued news is handed over by this call.
            core.get_events().deliver();
            EXPECT_GE(news, 1);
        }
    }
    EXPECT_EQ(stored, query_value(database, "SELECT COUNT(*) FROM epg_event"));
    // Each event has one text, so the counts match. Two more cores have ended by now, and a save
    // that added rows instead of replacing them would show as more than 6000.
    EXPECT_EQ(stored, query_value(database, "SELECT COUNT(*) FROM epg_event_text"));
}

// The guide's and the scan's news come to the core's own thread, each once
// its work is done, a scan's steps in order and its end last.
TEST(CoreNews, GuideAndScanNewsArriveOnTheCoresThreadInOrder)
{
    TemporaryFolder folder;
    SampleTuner tuner(folder.get_path());
    Options options;
    options.devices = tuner.get_adapter().get_device(0, "frontend0");
    Core core(options, folder.file("quiva.db"));
    ASSERT_TRUE(core.initialise_database({}));
    core.start();
    ASSERT_EQ(1u, core.get_device_manager().get_frontends().size());
    Frontend& frontend = *core.get_device_manager().get_frontends().front();
    for (const Channel& channel : tuner.get_channels())
    {
        core.get_channel_manager().add_channel(channel);
    }

    const std::thread::id own_thread = std::this_thread::get_id();
    std::vector<CoreEvent> news;
    core.get_events().signal_event().connect([&](const CoreEvent& event) {
        EXPECT_EQ(own_thread, std::this_thread::get_id());
        news.push_back(event);
    });
    const auto heard = [&](EventKind kind) {
        return std::count_if(news.begin(), news.end(), [kind](const CoreEvent& event) { return event.kind == kind; });
    };
    // Alternates between running the main context and sleeping for 10 ms, for about 20 seconds at
    // most. It returns at once if news of that kind is already in the list.
    const auto run_until = [&](EventKind kind) {
        for (int waited = 0; heard(kind) == 0 && waited < 20000; waited += 10)
        {
            while (Glib::MainContext::get_default()->iteration(false))
            {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return heard(kind) > 0;
    };

    Channel& shown = core.get_channel_manager().get_channels().front();
    core.get_stream_manager().start_display(shown);
    ASSERT_TRUE(run_until(EventKind::GUIDE_UPDATED));
    // run_until() has just succeeded, so the search is bound to find an entry.
    const CoreEvent guide = *std::find_if(news.begin(), news.end(),
                                          [](const CoreEvent& event) { return event.kind == EventKind::GUIDE_UPDATED; });
    EXPECT_EQ(frontend.get_path(), guide.device);
    // Filed under one of the channels of the multiplex, not always the one shown.
    size_t filed = 0;
    for (const Channel& channel : core.get_channel_manager().get_channels())
    {
        filed += channel.epg_events.size();
    }
    EXPECT_GT(filed, 0u);

    // Ends the display so that the scan can have the same frontend. The core's event queue stays
    // in use for the scan's news.
    core.stop();
    // Without this, guide news from the display would count towards the size check below.
    news.clear();
    ScanThread scan(frontend, {shown.transponder});
    // Connected before the start so that no early step is missed.
    scan.report_to(core.get_events());
    scan.start();
    ASSERT_TRUE(run_until(EventKind::SCAN_ENDED));
    scan.join(false);
    ASSERT_GE(news.size(), 2u);
    EXPECT_EQ(EventKind::SCAN_ENDED, news.back().kind);
    EXPECT_EQ("", news.back().text);
    unsigned int last_step = 0;
    for (const CoreEvent& event : news)
    {
        // Other kinds of news may lie in between and say nothing about the scan's steps.
        if (event.kind != EventKind::SCAN_PROGRESS && event.kind != EventKind::SCAN_ENDED)
        {
            continue;
        }
        EXPECT_EQ(frontend.get_path(), event.device);
        // Steps may repeat but not go back.
        EXPECT_GE(event.step, last_step);
        last_step = event.step;
    }
    EXPECT_EQ(1, heard(EventKind::SCAN_ENDED));
    // Both multiplexes: the second comes from the first one's network table.
    EXPECT_EQ(2u, news.back().total);
    EXPECT_EQ(news.back().total, news.back().step);
    // Taken after the join, when the scan thread can no longer add to it.
    const ScanReport report = scan.take_report();
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(tuner.get_channels().size(), report.services.size());
}
