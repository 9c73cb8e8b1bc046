// Measures the real quiva-player on a FIFO fed at the stream's own rate, as a
// tuner feeds it: time from the player's start to the first drawn frame and
// to a moving picture, and its CPU share while playing, per codec.
//
// Usage: bench_player [runs]   (needs DISPLAY; run-bench.sh provides one)

#include "tests/player/player_fixture.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const int stream_seconds = 40;
const int cpu_seconds = 10;

struct Result
{
    double first_frame_ms = -1;
    double moving_ms = -1;
    double cpu_percent = -1;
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

Result measure(const std::string& stream, const std::string& folder, const std::string& driver)
{
    struct stat status;
    stat(stream.c_str(), &status);
    PipeWriter writer(folder + "/quiva.fifo", stream, status.st_size / stream_seconds);
    TestWindow window(720, 576);
    PlayerOptions options;
    options.video_driver = driver;
    options.environment.clear();
    const Clock::time_point start = Clock::now();
    auto player = start_player("fifo://" + writer.get_fifo_path(), window, options);

    Result result;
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
        usleep(5000);
    }
    const long long before = cpu_ticks(player->get_pid());
    sleep(cpu_seconds);
    const long long used = cpu_ticks(player->get_pid()) - before;
    result.cpu_percent = 100.0 * used / sysconf(_SC_CLK_TCK) / cpu_seconds;
    return result;
}

}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    TemporaryFolder folder;
    printf("%-11s %-7s %4s %16s %18s %9s\n", "codec", "driver", "run", "first frame (ms)", "moving picture (ms)",
           "CPU (%)");
    for (const char* codec : {"mpeg2video", "libx264"})
    {
        // 720x576 like a standard-definition broadcast.
        const std::string stream = make_test_stream(folder.get_path(), codec, stream_seconds, "testsrc", "720x576");
        for (const char* driver : {"xshm", "opengl2"})
        {
            for (int run = 1; run <= runs; run++)
            {
                const Result result = measure(stream, folder.get_path(), driver);
                printf("%-11s %-7s %4d %16.0f %18.0f %9.1f\n", codec, driver, run, result.first_frame_ms,
                       result.moving_ms, result.cpu_percent);
                fflush(stdout);
            }
        }
    }
    return 0;
}
