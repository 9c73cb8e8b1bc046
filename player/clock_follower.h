#ifndef QUIVA_PLAYER_CLOCK_FOLLOWER_H
#define QUIVA_PLAYER_CLOCK_FOLLOWER_H

#include <cstdint>
#include <deque>
#include <utility>

// Keeps a live stream's delay near a target by running the playback clock a
// little fast or slow. The broadcaster's clock and ours never tick exactly
// alike, so at a fixed speed the queue between arrival and presentation
// would grow, or run dry and drop pictures, over hours.
//
// It watches the smallest delay of a recent window rather than the last
// one: pictures arrive in bursts (a key frame comes well before its time),
// and it is the low point that decides whether one comes too late. Speeds
// are libxine's fine speeds; 0.5 % either way, as libxine's own buffer
// control uses for the inputs it knows to be live, is not heard in the sound.
// A queue about to run dry is refilled faster, at 4 %: pictures dropped for
// coming too late are worse than a lower voice, and some clocks are far off
// (libxine's dummy sound output runs its clock 2.4 % fast).
class ClockFollower
{
public:
    static const int normal_speed = 1000000;
    static const int fast_speed = 1005000;
    static const int slow_speed = 995000;
    static const int slowest_speed = 960000;

    // Runs fast while the window's low point is above target + band, until
    // it is back at the target; slow while below target - band, likewise,
    // and slowest below target - 2 band.
    ClockFollower(int target_ms, int band_ms, int window_ms);

    // One measurement at now_ms (any monotonic clock); returns the speed to
    // play at from now on.
    int add_sample(int64_t now_ms, int delay_ms);

    // The window's low point after the last sample.
    int get_low_point() const { return window.empty() ? 0 : window.front().second; }

private:
    void add_to_window(int64_t now_ms, int delay_ms);
    // Slowest below target - 2 band, slow from normal below target - band,
    // else the current speed.
    int slower_speed(int low_point, int current) const;

    const int target_ms;
    const int band_ms;
    const int window_ms;
    // Samples that can still become the low point: each is smaller than
    // every later one, so the front is the window's minimum.
    std::deque<std::pair<int64_t, int>> window;
    int speed;
};

#endif
