#ifndef QUIVA_CORE_MAIN_LOOP_WATCH_H
#define QUIVA_CORE_MAIN_LOOP_WATCH_H

#include <glib.h>
#include <memory>

// Tells how long the default main loop went without running its sources:
// a timer of high priority every 10 ms notes how late it comes, and each
// delay of at least a threshold is logged as "Main loop held for N ms until
// T s", T being the monotonic clock (CLOCK_MONOTONIC, which other programs
// read too) when the loop came back. A benchmark turns it on from outside.
class MainLoopWatch
{
public:
    explicit MainLoopWatch(int threshold_ms);
    ~MainLoopWatch();
    MainLoopWatch(const MainLoopWatch&) = delete;
    MainLoopWatch& operator=(const MainLoopWatch&) = delete;

    // A watch with QUIVA_MAIN_LOOP_WATCH's threshold in milliseconds, or
    // none when it is not set; a value that is no positive number is
    // logged and ignored.
    static std::unique_ptr<MainLoopWatch> from_environment();

    // The longest delay so far, in milliseconds.
    int get_longest_ms() const { return static_cast<int>(longest_us / 1000); }

private:
    static gboolean on_tick(gpointer data);

    const gint64 threshold_us;
    gint64 last_tick_us;
    gint64 longest_us = 0;
    guint source_id;
};

#endif
