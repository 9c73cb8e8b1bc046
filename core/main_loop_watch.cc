#include "core/main_loop_watch.h"

#include <cstdlib>

namespace {

const guint TICK_MS = 10;

}

MainLoopWatch::MainLoopWatch(int threshold_ms)
    : threshold_us(static_cast<gint64>(threshold_ms) * 1000), last_tick_us(g_get_monotonic_time()),
      source_id(g_timeout_add_full(G_PRIORITY_HIGH, TICK_MS, &MainLoopWatch::on_tick, this, nullptr))
{
}

MainLoopWatch::~MainLoopWatch()
{
    g_source_remove(source_id);
}

std::unique_ptr<MainLoopWatch> MainLoopWatch::from_environment()
{
    const char* value = g_getenv("QUIVA_MAIN_LOOP_WATCH");
    if (value == nullptr)
    {
        return nullptr;
    }
    char* end = nullptr;
    const long threshold = strtol(value, &end, 10);
    if (end == value || *end != '\0' || threshold <= 0 || threshold > 60000)
    {
        g_message("QUIVA_MAIN_LOOP_WATCH is '%s', not a number of milliseconds: the main loop is not watched", value);
        return nullptr;
    }
    g_message("Watching the main loop for delays of %ld ms or more", threshold);
    return std::unique_ptr<MainLoopWatch>(new MainLoopWatch(static_cast<int>(threshold)));
}

// GLib sets the next expiry from the moment a tick ran, so the time between
// two ticks past the interval is how long the loop was away.
gboolean MainLoopWatch::on_tick(gpointer data)
{
    MainLoopWatch* watch = static_cast<MainLoopWatch*>(data);
    const gint64 now = g_get_monotonic_time();
    const gint64 delay = now - watch->last_tick_us - TICK_MS * 1000;
    watch->last_tick_us = now;
    if (delay > watch->longest_us)
    {
        watch->longest_us = delay;
    }
    if (delay >= watch->threshold_us)
    {
        g_message("Main loop held for %d ms until %.3f s", static_cast<int>(delay / 1000), now / 1e6);
    }
    return G_SOURCE_CONTINUE;
}
