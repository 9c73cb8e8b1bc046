/*
 * Turns the player's printed statistics into samples and reduces a time window of them to one set
 * of figures. read_playback_samples parses the text line by line and marks whether each sample has
 * a known delay. sum_up_playback then takes the frame rate and speed share from every sample in
 * the window, but the delay figures only from those with a known delay. Both rely on the samples
 * being in time order, which is the order of the output lines.
 */
#include "bench/player/playback_figures.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

const int normal_speed = 1000000;
const size_t end_samples = 5;

double mean_delay(std::vector<PlaybackSample>::const_iterator begin,
                  std::vector<PlaybackSample>::const_iterator end)
{
    double sum = 0;
    for (auto sample = begin; sample != end; ++sample)
    {
        sum += sample->delay_ms;
    }
    return begin == end ? 0 : sum / (end - begin);
}

// Fits a line through delay against time in minutes, both taken relative to their means. The
// caller must pass at least one sample, as the means divide by the count; a single sample, or
// several at one time, has no variance and gives 0.
double slope_per_minute(const std::vector<PlaybackSample>& samples)
{
    double mean_t = 0;
    double mean_d = 0;
    for (const PlaybackSample& sample : samples)
    {
        mean_t += sample.at_ms / 60000.0;
        mean_d += sample.delay_ms;
    }
    mean_t /= samples.size();
    mean_d /= samples.size();
    double covariance = 0;
    double variance = 0;
    for (const PlaybackSample& sample : samples)
    {
        const double t = sample.at_ms / 60000.0 - mean_t;
        covariance += t * (sample.delay_ms - mean_d);
        variance += t * t;
    }
    return variance > 0 ? covariance / variance : 0;
}

}

std::vector<PlaybackSample> read_playback_samples(const std::string& output)
{
    std::vector<PlaybackSample> samples;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        // Searched for anywhere in the line, so a log prefix before the text does no harm.
        const size_t at = line.find("Playback at ");
        if (at == std::string::npos)
        {
            continue;
        }
        // Zeroed, so has_delay stays false and delay_ms 0 when the delay is unknown.
        PlaybackSample sample = {};
        const char* text = line.c_str() + at;
        // sscanf returns how many values it converted. On "delay unknown" this pattern stops after
        // two, and the second pattern reads the line again from the start.
        if (sscanf(text, "Playback at %lld ms: %lu frames shown, delay %d ms, speed %d", &sample.at_ms,
                   &sample.frames_shown, &sample.delay_ms, &sample.speed) == 4)
        {
            sample.has_delay = true;
            samples.push_back(sample);
        }
        else if (sscanf(text, "Playback at %lld ms: %lu frames shown, delay unknown, speed %d", &sample.at_ms,
                        &sample.frames_shown, &sample.speed) == 3)
        {
            samples.push_back(sample);
        }
    }
    return samples;
}

PlaybackFigures sum_up_playback(const std::vector<PlaybackSample>& samples, long long from_ms, long long to_ms)
{
    std::vector<PlaybackSample> within;
    std::copy_if(samples.begin(), samples.end(), std::back_inserter(within),
                 [&](const PlaybackSample& sample) { return sample.at_ms >= from_ms && sample.at_ms < to_ms; });
    PlaybackFigures figures;
    // A rate needs two samples; with fewer, all the figures keep their zero defaults.
    if (within.size() < 2)
    {
        return figures;
    }
    // Counts the frames between the first and last sample: 50 at 1000 ms and 150 at 5000 ms give
    // 1000 * 100 / 4000 = 25.
    figures.frames_per_second = 1000.0 * (within.back().frames_shown - within.front().frames_shown) /
                                (within.back().at_ms - within.front().at_ms);
    const size_t off_normal = std::count_if(within.begin(), within.end(),
                                            [](const PlaybackSample& sample) { return sample.speed != normal_speed; });
    figures.off_normal_share = double(off_normal) / within.size();

    std::vector<PlaybackSample> delays;
    std::copy_if(within.begin(), within.end(), std::back_inserter(delays),
                 [](const PlaybackSample& sample) { return sample.has_delay; });
    if (delays.empty())
    {
        return figures;
    }
    // At most five samples at each end, and no more than half of them rounded up: 20 delays
    // average 5 at each end, while 3 average 2 at each end and share the middle one.
    const size_t ends = std::min(end_samples, (delays.size() + 1) / 2);
    figures.delay_start_ms = static_cast<int>(mean_delay(delays.begin(), delays.begin() + ends));
    figures.delay_end_ms = static_cast<int>(mean_delay(delays.end() - ends, delays.end()));
    const auto extremes = std::minmax_element(delays.begin(), delays.end(), [](const auto& a, const auto& b) {
        return a.delay_ms < b.delay_ms;
    });
    figures.delay_min_ms = extremes.first->delay_ms;
    figures.delay_max_ms = extremes.second->delay_ms;
    figures.delay_trend_ms_per_minute = slope_per_minute(delays);
    return figures;
}
