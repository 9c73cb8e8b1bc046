// The live buffer's share of a core and of the disk while watching: a
// channel's stream at broadcast rates is handed to a LiveBuffer in the
// frontend thread's batches (every 40 ms) for a long stretch of stream time,
// with the buffer small enough that it gives up its start all the while, and
// the thread's CPU time for it is measured. The stream is not paced: the
// measure is CPU per second of stream, which is the share of a core at the
// rate watched. The written bytes per stream second are the disk bandwidth.
// The kernel's write-back of the page cache runs on its own threads and is
// not in the figure.
//
//     build/bench/live-buffer/bench_live_buffer [--seconds S] [--folder DIR]
//
// DIR (default: the cache folder's disk, ~/.cache) should be on the disk the
// buffer uses; the file is removed at the end.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <glib.h>
#include <glib/gstdio.h>

#include "core/event_channel.h"
#include "streaming/live_buffer.h"

namespace {

const int64_t SECOND = 1000000;
const int64_t BATCH_US = 40000;

double thread_cpu_seconds()
{
    timespec time;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time.tv_sec + time.tv_nsec / 1e9;
}

struct Result
{
    double cpu_per_stream_second;
    double bytes_per_stream_second;
    long long allocated;
};

Result run(const std::string& folder, double megabits, int seconds, int64_t max_bytes)
{
    EventChannel events;
    const std::string path = folder + "/bench-live-buffer.ts";
    LiveBuffer buffer(path, {max_bytes, 3600 * SECOND, 0}, events);
    const size_t packets_a_batch = static_cast<size_t>(megabits * 1e6 / 8 / 188 * BATCH_US / SECOND) + 1;
    std::vector<uint8_t> batch(packets_a_batch * 188, 0x55);
    for (size_t i = 0; i < packets_a_batch; i++)
    {
        batch[i * 188] = 0x47;
    }
    const double before = thread_cpu_seconds();
    int64_t now = SECOND;
    for (int64_t at = 0; at < seconds * SECOND; at += BATCH_US)
    {
        // The display hands its packets in a few writes a batch, as the frontend thread routes them.
        const size_t half = packets_a_batch / 2 * 188;
        buffer.write(batch.data(), half);
        buffer.write(batch.data() + half, batch.size() - half);
        buffer.flush(now + at);
    }
    const double cpu = thread_cpu_seconds() - before;
    struct stat status;
    stat(path.c_str(), &status);
    const LiveBufferState::Extent extent = buffer.get_state()->get_extent();
    return {cpu / seconds, static_cast<double>(extent.end_offset) / seconds,
            static_cast<long long>(status.st_blocks) * 512};
}

}

int main(int argc, char** argv)
{
    int seconds = 600;
    std::string folder = std::string(g_get_home_dir()) + "/.cache";
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (strcmp(argv[i], "--seconds") == 0)
        {
            seconds = atoi(argv[i + 1]);
        }
        else if (strcmp(argv[i], "--folder") == 0)
        {
            folder = argv[i + 1];
        }
    }
    g_mkdir_with_parents(folder.c_str(), 0700);
    const int64_t max_bytes = 64LL * 1024 * 1024;
    printf("%d s of stream per rate into %s, buffer limited to %lld MB (it trims all along)\n", seconds,
           folder.c_str(), static_cast<long long>(max_bytes >> 20));
    printf("%-10s %16s %16s %14s\n", "Mbit/s", "CPU % of a core", "disk MB/s", "on disk MiB");
    for (double megabits : {1.0, 5.0, 15.0, 40.0})
    {
        const Result result = run(folder, megabits, seconds, max_bytes);
        printf("%-10.0f %16.3f %16.2f %14.1f\n", megabits, result.cpu_per_stream_second * 100,
               result.bytes_per_stream_second / 1e6, result.allocated / 1048576.0);
    }
    return 0;
}
