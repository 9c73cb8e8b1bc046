/*
 * Polls player processes until they exit, kills those that outlast their polls, and reaps them.
 * PlayerStops::add() gives a process a repeating timer whose ticks run step(): it polls until the
 * process is gone or killed, and after a kill takes one more step to reap it. The destructor
 * drives the same step() in a sleeping loop for the entries that are left.
 */
#include "playback/player_stops.h"

#include <csignal>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Twenty-one polls have twenty gaps between them: 20 * 100 ms makes the 2 s.
const int stop_polls = 21;

}

PlayerEnd poll_player_end(int process_id, int poll)
{
    // WNOHANG returns 0 at once while the process still runs, which leads to the poll count below.
    const pid_t result = waitpid(process_id, nullptr, WNOHANG);
    if (result > 0)
    {
        g_debug("Engine has terminated normally");
        g_debug("Engine stop complete");
        return PlayerEnd::GONE;
    }
    if (result < 0)
    {
        g_debug("Failed to wait for engine to exit: waitpid returned %d", result);
    }
    else if (poll >= stop_polls)
    {
        g_debug("Timeout (%d usec) elapsed, exiting wait loop", (stop_polls - 1) * PLAYER_POLL_MS * 1000);
    }
    else
    {
        g_debug("Engine is still running, waiting for %d usec", PLAYER_POLL_MS * 1000);
        return PlayerEnd::RUNNING;
    }
    g_debug("Killing engine");
    kill(process_id, SIGKILL);
    return PlayerEnd::KILLED;
}

void reap_killed_player(int process_id)
{
    // Reaped here, or every killed player would stay behind as a zombie. A
    // killed player can take its time to die (a file on a stalled mount is
    // flushed on its way out): the main loop reaps it then, and nobody waits.
    if (waitpid(process_id, nullptr, WNOHANG) == 0)
    {
        g_debug("Engine has not ended yet, reaping it when it does");
        g_child_watch_add(process_id, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
    }
    g_debug("Engine stop complete");
}

PlayerStops::~PlayerStops()
{
    for (const std::unique_ptr<Stop>& stop : stops)
    {
        // The timer goes first, as it holds a pointer to a Stop that is about to be freed.
        g_source_remove(stop->source);
        while (!step(*stop))
        {
            usleep(PLAYER_POLL_MS * 1000);
        }
    }
}

void PlayerStops::add(int process_id)
{
    stops.emplace_back(new Stop{this, process_id, 0, false, 0});
    // The timer keeps this raw pointer. The list owns the Stop through a unique_ptr, so its
    // address holds until forget().
    Stop* stop = stops.back().get();
    stop->source = g_timeout_add(PLAYER_POLL_MS, &PlayerStops::on_poll, stop);
}

bool PlayerStops::step(Stop& stop)
{
    if (stop.killed)
    {
        reap_killed_player(stop.process_id);
        return true;
    }
    const PlayerEnd end = poll_player_end(stop.process_id, ++stop.poll);
    stop.killed = end == PlayerEnd::KILLED;
    return end == PlayerEnd::GONE;
}

int PlayerStops::on_poll(void* data)
{
    Stop* stop = static_cast<Stop*>(data);
    if (!step(*stop))
    {
        return TRUE;
    }
    // This frees the Stop, so it must not be touched afterwards; returning FALSE then ends its
    // timer.
    stop->owner->forget(stop);
    return FALSE;
}

void PlayerStops::forget(const Stop* stop)
{
    stops.remove_if([stop](const std::unique_ptr<Stop>& entry) { return entry.get() == stop; });
}
