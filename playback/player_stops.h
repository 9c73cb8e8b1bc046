#ifndef QUIVA_PLAYBACK_PLAYER_STOPS_H
#define QUIVA_PLAYBACK_PLAYER_STOPS_H

#include <cstddef>
#include <list>
#include <memory>

// What one poll of a player that has had its hang-up found.
enum class PlayerEnd
{
    GONE,    // reaped; "Engine stop complete" logged
    RUNNING, // poll again in 100 ms
    KILLED   // sent SIGKILL; reap it in 100 ms with reap_killed_player
};

// Poll number poll (1 to 21) of the process, with Engine::stop's log lines:
// the 21st poll, or a failed wait, kills it.
PlayerEnd poll_player_end(int process_id, int poll);
void reap_killed_player(int process_id);
// The milliseconds between two polls.
const int PLAYER_POLL_MS = 100;

// Ends players without holding up the main loop: each one has had its
// hang-up and is polled every 100 ms from the default main context, killed
// after 2 s and reaped. Those still ending when this goes are finished on
// the spot, waiting as Engine::stop does. GUI thread only.
class PlayerStops
{
public:
    PlayerStops() = default;
    ~PlayerStops();
    PlayerStops(const PlayerStops&) = delete;
    PlayerStops& operator=(const PlayerStops&) = delete;

    void add(int process_id);
    size_t get_pending() const { return stops.size(); }

private:
    struct Stop
    {
        PlayerStops* owner;
        int process_id;
        int poll;
        bool killed;
        unsigned int source;
    };
    static int on_poll(void* data);
    // One step of the stop; true when it is over.
    static bool step(Stop& stop);
    void forget(const Stop* stop);

    std::list<std::unique_ptr<Stop>> stops;
};

#endif
