#include "player/live_playback.h"

#include "player/output.h"
#include "player/player_stream.h"
#include "player/video_window.h"

#include <cstdlib>

namespace {

const int64_t update_interval_ms = 100;
const int64_t statistics_interval_ms = 1000;

// The delay the start is held for, and the one kept afterwards at its low
// point: enough that a picture or sound coming late within its burst is
// still in time, small enough that the picture stays close to the air. A
// stream that never gets there (one whose sound stopped, say) starts anyway.
const int start_delay_ms = 400;
const int64_t longest_hold_ms = 1000;
const int target_delay_ms = 350;
const int delay_band_ms = 150;
const int low_point_window_ms = 4000;

bool wants_statistics()
{
    const char* value = getenv("QUIVA_PLAYER_STATISTICS");
    return value != nullptr && value[0] != '\0';
}

}

LivePlayback::LivePlayback(PlayerStream& stream, const VideoWindow& window, bool live)
    : stream(stream), window(window), delay(stream.get_stream()),
      follower(live ? std::make_unique<ClockFollower>(target_delay_ms, delay_band_ms, low_point_window_ms)
                    : nullptr),
      holding(live), statistics(wants_statistics()), start_ms(monotonic_ms()), next_update_ms(start_ms),
      next_statistics_ms(start_ms + statistics_interval_ms)
{
}

void LivePlayback::update()
{
    const int64_t now_ms = monotonic_ms();
    if (now_ms < next_update_ms)
    {
        return;
    }
    // The hold is let go on the next pass of the loop, not 100 ms later.
    next_update_ms = holding ? now_ms : now_ms + update_interval_ms;
    int delay_ms = 0;
    const bool measured = delay.measure(delay_ms);
    const int64_t first_arrival_ms = delay.get_first_arrival_ms();
    if (holding && first_arrival_ms != 0 &&
        ((measured && delay_ms >= start_delay_ms) || now_ms >= first_arrival_ms + longest_hold_ms))
    {
        holding = false;
        stream.set_live_speed(ClockFollower::normal_speed);
    }
    else if (!holding && follower != nullptr && measured)
    {
        stream.set_live_speed(follower->add_sample(now_ms, delay_ms));
    }
    if (statistics && now_ms >= next_statistics_ms)
    {
        next_statistics_ms += statistics_interval_ms;
        print_statistics(now_ms, measured, delay_ms);
    }
}

void LivePlayback::print_statistics(int64_t now_ms, bool measured, int delay_ms)
{
    const long long at_ms = now_ms - start_ms;
    const unsigned long frames = window.get_frames_shown();
    const int speed = xine_get_param(stream.get_stream(), XINE_PARAM_FINE_SPEED);
    if (measured)
    {
        print_progress("Playback at %lld ms: %lu frames shown, delay %d ms, speed %d\n", at_ms, frames,
                       delay_ms, speed);
    }
    else
    {
        print_progress("Playback at %lld ms: %lu frames shown, delay unknown, speed %d\n", at_ms, frames,
                       speed);
    }
}
