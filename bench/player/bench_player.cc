// Measures the real quiva-player on a FIFO fed as a tuner feeds it (packets
// at the times their PCR gives): time from the player's start to the first
// drawn frame and to a moving picture; then, while it plays, the frames
// shown per second against the stream's 25, the delay between arrival and
// presentation and its trend, the playback speed and the CPU share.
//
// Usage: bench_player [runs] [--seconds N] [--skew PPM] [--codec C] [--driver D] [--audio A]
//                     [--player PATH]
//   runs       runs per codec and driver (3)
//   --seconds  how long each run watches the playing stream (10)
//   --skew     the stream's clock against ours, in parts per million (0)
//   --codec, --driver  only this codec (mpeg2video, libx264) or driver
//              (xshm, opengl2)
//   --audio    the audio driver ("file", which keeps real time like a sound
//              card, here writing to /dev/null). libxine's "none" driver
//              lets the clock run about 2.4 % fast.
//   --player   another quiva-player binary, to compare (the one built here)
// Needs DISPLAY; run-bench.sh provides one.

#include "bench/player/paced_feed.h"
#include "bench/player/playback_figures.h"
#include "tests/player/player_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const double stream_rate = 25.0;

struct Options
{
    int runs = 3;
    int seconds = 10;
    int skew_ppm = 0;
    std::vector<std::string> codecs = {"mpeg2video", "libx264"};
    std::vector<std::string> drivers = {"xshm", "opengl2"};
    std::string audio_driver = "file";
    std::string player = player_program;
};

struct Result
{
    double first_frame_ms = -1;
    double moving_ms = -1;
    double cpu_percent = -1;
    double writer_lag_ms = 0;
    PlaybackFigures playback;
    std::vector<PlaybackSample> samples;
};

double milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool is_black(const std::vector<unsigned long>& pixels)
{
    for (unsigned long pixel : pixels)
    {
        if ((pixel & 0xffffff) != 0)
        {
            return false;
        }
    }
    return true;
}

// User plus system time of a process, in clock ticks.
long long cpu_ticks(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int index = 3; fields >> field; index++)
    {
        if (index == 14 || index == 15)
        {
            ticks += std::stoll(field);
        }
    }
    return ticks;
}

// Takes in what the player prints, so that its output pipe never fills
// during a long run; waits up to 5 ms for it.
void read_output(ChildProcess& player)
{
    player.wait_for_output("\nno such line\n", 5);
}

void wait_for_motion(TestWindow& window, ChildProcess& player, Clock::time_point start, Result& result)
{
    std::vector<unsigned long> last;
    while (result.moving_ms < 0 && milliseconds_since(start) < 20000)
    {
        std::vector<unsigned long> pixels = window.get_pixels();
        if (!is_black(pixels))
        {
            if (result.first_frame_ms < 0)
            {
                result.first_frame_ms = milliseconds_since(start);
            }
            else if (pixels != last)
            {
                result.moving_ms = milliseconds_since(start);
            }
            last.swap(pixels);
        }
        read_output(player);
    }
}

Result measure(const std::string& stream, const std::string& folder, const std::string& driver,
               const Options& options)
{
    PacedFeed feed(stream, options.skew_ppm);
    PipeWriter writer(folder + "/quiva.fifo", [&feed](int out, const std::atomic<bool>& stopping) {
        feed(out, stopping);
    });
    TestWindow window(720, 576);
    PlayerOptions player_options;
    player_options.video_driver = driver;
    player_options.audio_driver = options.audio_driver;
    player_options.program = options.player;
    player_options.environment = {{"QUIVA_PLAYER_STATISTICS", "1"}, {"XINE_WAVE_OUTPUT", "/dev/null"}};
    const Clock::time_point start = Clock::now();
    auto player = start_player("fifo://" + writer.get_fifo_path(), window, player_options);

    Result result;
    wait_for_motion(window, *player, start, result);
    // The watch leaves out the start.
    for (const Clock::time_point settled = Clock::now(); milliseconds_since(settled) < 1000;)
    {
        read_output(*player);
    }
    const long long before = cpu_ticks(player->get_pid());
    const Clock::time_point watch_start = Clock::now();
    while (milliseconds_since(watch_start) < options.seconds * 1000.0)
    {
        read_output(*player);
        usleep(200000);
    }
    const double watched_s = milliseconds_since(watch_start) / 1000.0;
    result.cpu_percent = 100.0 * (cpu_ticks(player->get_pid()) - before) / sysconf(_SC_CLK_TCK) / watched_s;
    read_output(*player);
    result.writer_lag_ms = feed.get_worst_lag_ms();
    result.samples = read_playback_samples(player->get_output());
    if (!result.samples.empty())
    {
        // The watch is the last stretch of the player's own clock.
        const long long end_ms = result.samples.back().at_ms + 1;
        result.playback = sum_up_playback(result.samples, end_ms - options.seconds * 1000LL, end_ms);
    }
    return result;
}

bool parse_options(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; i++)
    {
        const bool has_value = i + 1 < argc;
        if (strcmp(argv[i], "--seconds") == 0 && has_value)
        {
            options.seconds = std::atoi(argv[++i]);
        }
        else if (strcmp(argv[i], "--skew") == 0 && has_value)
        {
            options.skew_ppm = std::atoi(argv[++i]);
        }
        else if (strcmp(argv[i], "--codec") == 0 && has_value)
        {
            options.codecs = {argv[++i]};
        }
        else if (strcmp(argv[i], "--driver") == 0 && has_value)
        {
            options.drivers = {argv[++i]};
        }
        else if (strcmp(argv[i], "--audio") == 0 && has_value)
        {
            options.audio_driver = argv[++i];
        }
        else if (strcmp(argv[i], "--player") == 0 && has_value)
        {
            options.player = argv[++i];
        }
        else if (argv[i][0] != '-' && std::atoi(argv[i]) > 0)
        {
            options.runs = std::atoi(argv[i]);
        }
        else
        {
            fprintf(stderr, "usage: bench_player [runs] [--seconds N] [--skew PPM] [--codec C] [--driver D]"
                            " [--audio A] [--player PATH]\n");
            return false;
        }
    }
    return options.seconds > 0;
}

void print_header(const Options& options)
{
    printf("watching %d s per run, stream clock %+d ppm against ours, stream rate %.0f frames/s, audio driver %s\n",
           options.seconds, options.skew_ppm, stream_rate, options.audio_driver.c_str());
    printf("%-10s %-7s %3s %7s %7s %7s %6s %6s %6s %13s %9s %6s %8s %5s\n", "codec", "driver", "run",
           "first", "moving", "shown/s", "ratio", "delay", "delay", "delay min-max", "trend", "speed",
           "writer", "CPU");
    printf("%-10s %-7s %3s %7s %7s %7s %6s %6s %6s %13s %9s %6s %8s %5s\n", "", "", "", "(ms)", "(ms)", "",
           "", "start", "end", "(ms)", "(ms/min)", "off", "lag (ms)", "(%)");
}

// For long runs, the same figures minute by minute, to show a trend.
void print_minutes(const Result& result, int seconds)
{
    if (seconds < 120 || result.samples.empty())
    {
        return;
    }
    const long long end_ms = result.samples.back().at_ms + 1;
    for (long long from_ms = end_ms - seconds * 1000LL; from_ms + 60000 <= end_ms; from_ms += 60000)
    {
        const PlaybackFigures minute = sum_up_playback(result.samples, from_ms, from_ms + 60000);
        printf("  minute %3lld: shown/s %6.2f, delay %4d-%4d ms (start %4d, end %4d), off normal speed %3.0f%%\n",
               (from_ms - (end_ms - seconds * 1000LL)) / 60000 + 1, minute.frames_per_second, minute.delay_min_ms,
               minute.delay_max_ms, minute.delay_start_ms, minute.delay_end_ms, minute.off_normal_share * 100);
    }
}

void print_result(const std::string& codec, const std::string& driver, int run, const Result& result)
{
    const PlaybackFigures& figures = result.playback;
    char range[32];
    snprintf(range, sizeof(range), "%d-%d", figures.delay_min_ms, figures.delay_max_ms);
    printf("%-10s %-7s %3d %7.0f %7.0f %7.2f %6.3f %6d %6d %13s %9.1f %5.0f%% %8.0f %5.1f\n", codec.c_str(),
           driver.c_str(), run, result.first_frame_ms, result.moving_ms, figures.frames_per_second,
           figures.frames_per_second / stream_rate, figures.delay_start_ms, figures.delay_end_ms, range,
           figures.delay_trend_ms_per_minute, figures.off_normal_share * 100, result.writer_lag_ms,
           result.cpu_percent);
    fflush(stdout);
}

}

int main(int argc, char** argv)
{
    Options options;
    if (!parse_options(argc, argv, options))
    {
        return 2;
    }
    TemporaryFolder folder;
    print_header(options);
    // Long enough for start-up, the watch and the tail of the delay.
    const int stream_seconds = options.seconds + 30;
    for (const std::string& codec : options.codecs)
    {
        // 720x576 at a constant 6 Mbit/s, like a standard-definition broadcast.
        const std::string stream =
            make_test_stream(folder.get_path(), codec, stream_seconds, "testsrc", "720x576", "6M");
        for (const std::string& driver : options.drivers)
        {
            for (int run = 1; run <= options.runs; run++)
            {
                const Result result = measure(stream, folder.get_path(), driver, options);
                print_result(codec, driver, run, result);
                print_minutes(result, options.seconds);
            }
        }
    }
    return 0;
}
