/*
 * Checks when the environment turns a MainLoopWatch on, and what the watch logs once the loop is
 * blocked. The parameterised test sets one variable, asks for a watch and compares both the result
 * and the log. The timed test runs a real GLib loop, stalls it from a timeout callback and
 * compares the logged lines with the longest hold the watch remembers. In both, the log capture
 * starts before the watch is made.
 */
#include "core/main_loop_watch.h"
#include "tests/support/log_capture.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct EnvironmentCase
{
    const char* value; // nullptr: not set
    bool watched;
};

class MainLoopWatchEnvironment : public ::testing::TestWithParam<EnvironmentCase>
{
protected:
    // The environment belongs to the whole process: a value left here would reach the next test,
    // and the case that needs the variable unset would fail.
    void TearDown() override { g_unsetenv("QUIVA_MAIN_LOOP_WATCH"); }
};

TEST_P(MainLoopWatchEnvironment, WatchesOnlyForAPositiveNumberOfMilliseconds)
{
    const EnvironmentCase& test = GetParam();
    if (test.value != nullptr)
    {
        g_setenv("QUIVA_MAIN_LOOP_WATCH", test.value, TRUE);
    }
    LogCapture log;
    std::unique_ptr<MainLoopWatch> watch = MainLoopWatch::from_environment();
    EXPECT_EQ(test.watched, watch != nullptr);
    // A value that does not turn it on says so, and unset says nothing.
    EXPECT_EQ(test.value != nullptr && !test.watched,
              log.count_containing("not a number of milliseconds: the main loop is not watched") == 1);
}

// "20ms" must be refused as a whole, not read as 20. 0 and -5 are numbers, yet they get the same
// message as "abc".
INSTANTIATE_TEST_SUITE_P(Values, MainLoopWatchEnvironment,
                         ::testing::Values(EnvironmentCase{ nullptr, false }, EnvironmentCase{ "50", true },
                                           EnvironmentCase{ "1", true }, EnvironmentCase{ "abc", false },
                                           EnvironmentCase{ "20ms", false }, EnvironmentCase{ "", false },
                                           EnvironmentCase{ "0", false }, EnvironmentCase{ "-5", false }));

// Holds the default main loop for hold_ms once, then quits it.
struct Hold
{
    GMainLoop* loop;
    unsigned int hold_ms;
};

TEST(MainLoopWatch, LogsAHeldLoopAndNothingShorterThanItsThreshold)
{
    LogCapture log;
    MainLoopWatch watch(50);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // 150 ms is three times the threshold of 50, so the hold is reported even if the watch's last
    // tick came a little before it.
    Hold hold{ loop, 150 };
    g_timeout_add(30, [](gpointer data) -> gboolean {
        usleep(static_cast<Hold*>(data)->hold_ms * 1000);
        return G_SOURCE_REMOVE;
    }, &hold);
    // The hold lasts from about 30 to 180 ms. Quitting at 260 leaves the loop some 80 ms to run
    // again, which the watch needs to notice the hold and log it.
    g_timeout_add(260, [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);

    // The tick before the hold came at most one interval (10 ms) earlier.
    EXPECT_GE(watch.get_longest_ms(), 140);
    const std::vector<std::string> lines = log.starting_with(G_LOG_LEVEL_MESSAGE, "Main loop held for ");
    ASSERT_FALSE(lines.empty());
    int longest_logged = 0;
    for (const std::string& line : lines)
    {
        int held = 0;
        double until = 0;
        // sscanf returns how many fields it converted, so 2 means that both numbers were read.
        ASSERT_EQ(2, sscanf(line.c_str(), "Main loop held for %d ms until %lf s", &held, &until)) << line;
        EXPECT_GE(held, 50) << line;
        // On the monotonic clock, which started before this test.
        EXPECT_GT(until, 0) << line;
        EXPECT_LE(until, g_get_monotonic_time() / 1e6) << line;
        longest_logged = std::max(longest_logged, held);
    }
    // A busy machine may add holds of its own, so several lines are allowed, but the longest of
    // them must be the one the watch remembers.
    EXPECT_EQ(watch.get_longest_ms(), longest_logged);
}

}
