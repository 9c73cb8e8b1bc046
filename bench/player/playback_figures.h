#ifndef QUIVA_BENCH_PLAYER_PLAYBACK_FIGURES_H
#define QUIVA_BENCH_PLAYER_PLAYBACK_FIGURES_H

#include <string>
#include <vector>

// The player's once-a-second statistics lines (QUIVA_PLAYER_STATISTICS), read
// back from its output and summed up over a stretch of the run.
struct PlaybackSample
{
    long long at_ms;
    unsigned long frames_shown;
    bool has_delay;
    int delay_ms;
    int speed;
};

struct PlaybackFigures
{
    double frames_per_second = 0;
    // Means of the first and last few seconds, against the sawtooth of key
    // frames arriving early.
    int delay_start_ms = 0;
    int delay_end_ms = 0;
    int delay_min_ms = 0;
    int delay_max_ms = 0;
    // Least-squares slope of the delay.
    double delay_trend_ms_per_minute = 0;
    // Share of the samples played off normal speed.
    double off_normal_share = 0;
};

std::vector<PlaybackSample> read_playback_samples(const std::string& output);

// Over the samples from from_ms (inclusive) to to_ms (exclusive), player time.
PlaybackFigures sum_up_playback(const std::vector<PlaybackSample>& samples, long long from_ms, long long to_ms);

#endif
