#include "core/exception.h"
#include "core/event_channel.h"
#include "core/options.h"
#include "managers/core.h"
#include "tests/support/child_process.h"
#include "managers/auto_record.h"
#include "ui/minute_tasks.h"
#include "ui/minute_work.h"

#include <fstream>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The application's once-a-minute housekeeping.

TEST(MinuteTasks, AFailingTaskStopsNeitherTheOthersNorItselfAndIsReportedOncePerFault)
{
    std::vector<Glib::ustring> reported;
    EventChannel events;
    events.signal_event().connect([&](const CoreEvent& event) { reported.push_back(event.text); });
    std::vector<const char*> failures = {"disk full", "disk full", nullptr, "disk full", "locked"};
    size_t minute = 0;
    int later_runs = 0;
    MinuteTasks tasks(events);
    tasks.add("save", [&]() {
        if (failures[minute] != nullptr)
        {
            throw Exception(failures[minute]);
        }
    });
    tasks.add("update", [&]() { later_runs++; });
    for (minute = 0; minute < failures.size(); minute++)
    {
        tasks.run();
    }
    events.deliver();
    EXPECT_EQ(5, later_runs);
    // Once for the first fault, again after it had cleared, once for a new one.
    EXPECT_EQ((std::vector<Glib::ustring>{"disk full", "disk full", "locked"}), reported);
}

// A save that fails leaves what it holds unkept until the user acts: its
// failure is lasting news, in the task's own words with the cause.
TEST(MinuteTasks, ASaveThatFailsIsLastingNewsWithItsCause)
{
    std::vector<CoreEvent> reported;
    EventChannel events;
    events.signal_event().connect([&](const CoreEvent& event) { reported.push_back(event); });
    MinuteTasks tasks(events);
    tasks.add("save channels", []() { throw Exception("database or disk is full"); }, "Not saved: %1");
    tasks.add("prune", []() { throw Exception("locked"); });
    tasks.run();
    events.deliver();
    ASSERT_EQ(2u, reported.size());
    EXPECT_EQ("Not saved: database or disk is full", reported[0].text);
    EXPECT_TRUE(reported[0].lasting);
    EXPECT_EQ("locked", reported[1].text);
    EXPECT_FALSE(reported[1].lasting);
}

// A database the user may not write was named once at the start (the
// application's warning); the minute's work must not put SQLite's refusal
// in its place. Root may write any file, so the work runs as nobody then.
TEST(MinuteWork, SavesNothingToAReadOnlyDatabaseAndSaysNothingOfIt)
{
    std::string folder = Glib::build_filename(Glib::get_tmp_dir(), "quiva-minute-XXXXXX");
    ASSERT_NE(nullptr, mkdtemp(&folder[0]));
    const std::string path = folder + "/quiva.db";
    {
        Core core(Options(), path);
        ASSERT_TRUE(core.initialise_database({}));
    }
    ASSERT_EQ(0, chmod(folder.c_str(), 0777)); // room for SQLite's side files
    ASSERT_EQ(0, chmod(path.c_str(), 0444));
    const std::string report = folder + "/errors";
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0)
    {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        {
            _exit(64);
        }
        std::string errors;
        {
            Core core(Options(), path);
            if (!core.initialise_database({}) || !core.get_connection().is_read_only())
            {
                _exit(65);
            }
            core.get_events().signal_event().connect([&errors](const CoreEvent& event) {
                errors += event.kind == EventKind::ERROR ? event.text.raw() + "\n" : "";
            });
            Channel channel;
            channel.name = "Changed";
            core.get_channel_manager().add_channel(channel);
            AutoRecord auto_record(core);
            MinuteWork work(core, auto_record);
            work.start();
            // The first tick does the minute's work at once.
            for (int waited = 0; waited < 1500; waited += 10)
            {
                g_main_context_iteration(nullptr, FALSE);
                g_usleep(10000);
            }
            core.get_events().deliver();
        }
        std::ofstream(report) << errors;
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    std::ifstream file(report);
    EXPECT_EQ("", std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    std::string output;
    run_program({"rm", "-rf", folder}, output);
}
