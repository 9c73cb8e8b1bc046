#include "player/clock_follower.h"

ClockFollower::ClockFollower(int target_ms, int band_ms, int window_ms)
    : target_ms(target_ms), band_ms(band_ms), window_ms(window_ms), speed(normal_speed)
{
}

int ClockFollower::add_sample(int64_t now_ms, int delay_ms)
{
    add_to_window(now_ms, delay_ms);
    const int low_point = get_low_point();
    switch (speed)
    {
    case fast_speed:
        speed = low_point <= target_ms ? normal_speed : fast_speed;
        break;
    case slow_speed:
    case slowest_speed:
        speed = low_point >= target_ms ? normal_speed : slower_speed(low_point, speed);
        break;
    default:
        speed = low_point > target_ms + band_ms ? fast_speed : slower_speed(low_point, normal_speed);
        break;
    }
    return speed;
}

int ClockFollower::slower_speed(int low_point, int current) const
{
    if (low_point < target_ms - 2 * band_ms)
    {
        return slowest_speed;
    }
    if (low_point < target_ms - band_ms && current == normal_speed)
    {
        return slow_speed;
    }
    return current;
}

void ClockFollower::add_to_window(int64_t now_ms, int delay_ms)
{
    while (!window.empty() && window.back().second >= delay_ms)
    {
        window.pop_back();
    }
    window.emplace_back(now_ms, delay_ms);
    while (window.front().first <= now_ms - window_ms)
    {
        window.pop_front();
    }
}
