#ifndef QUIVA_PLAYER_LIVE_PLAYBACK_H
#define QUIVA_PLAYER_LIVE_PLAYBACK_H

#include "player/clock_follower.h"
#include "player/stream_delay.h"

#include <memory>

class PlayerStream;
class VideoWindow;

// The player's watch over a playing stream, on the main thread. A live input,
// which libxine plays without buffer control of its own, is held at its start
// until a little of it has been queued behind the first picture and sound,
// so that the ones after them, which may come later within their bursts, are
// in time; then its clock follows the broadcaster's (see ClockFollower). With
// QUIVA_PLAYER_STATISTICS set in the environment it also prints, once a
// second, the frames shown so far, the delay and the speed, for benchmarks.
class LivePlayback
{
public:
    // Made before the stream is opened, to see its first input arrive.
    LivePlayback(PlayerStream& stream, const VideoWindow& window, bool live);

    // Called on every pass of the event loop; once the start is let go, works
    // every 100 ms.
    void update();

private:
    void print_statistics(int64_t now_ms, bool measured, int delay_ms);

    PlayerStream& stream;
    const VideoWindow& window;
    StreamDelay delay;
    std::unique_ptr<ClockFollower> follower;
    bool holding;
    const bool statistics;
    const int64_t start_ms;
    int64_t next_update_ms;
    int64_t next_statistics_ms;
};

#endif
