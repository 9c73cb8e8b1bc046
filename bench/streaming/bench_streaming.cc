// bench_streaming [--seconds S] [--changes N]
// 1. Routing: a 60 Mbit/s multiplex (the sample DVB-T multiplex of
//    quiva-sample-mux with other services' packets filled in) played by the
//    virtual adapter at its own pace and at 1 Gbit/s; one frontend thread
//    feeds a display pipe (drained by a reader thread) and two recordings.
//    Reported: packets routed per second end to end with this process's
//    share of a core, packets per CPU-second of this process and the
//    adapter's (whose demultiplexer drops the other services' packets, as
//    a tuner's hardware does), wake-ups while the tuner delivers nothing,
//    the continuity errors of the recordings before and across that time
//    without signal, and the loop alone over the whole multiplex in memory;
//    beside it ffmpeg demultiplexing the same three services from the same
//    file into three files (-map 0:p:N -c copy), per CPU-second.
// 2. Channel change (bench_channel_change.cc).
#include "bench/streaming/bench_support.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

#include "dvb/demuxer.h"
#include "dvb/device_manager.h"
#include "dvb/frontend.h"
#include "streaming/frontend_thread.h"
#include "tests/support/child_process.h"
#include "tests/support/streaming_context.h"
#include "tests/support/virtual_adapter.h"

namespace {

const uint32_t FREQUENCY = 578000000;

// Puts enough packets of other PIDs between the sample's packets to carry
// the multiplex to about target bits per second.
std::vector<uint8_t> make_wide_mux(const std::vector<uint8_t>& sample, double seconds, double target)
{
    const double sample_rate = sample.size() * 8.0 / seconds;
    const int fill = std::max(0, static_cast<int>(target / sample_rate + 0.5) - 1);
    std::vector<uint8_t> mux;
    mux.reserve(sample.size() * (fill + 1));
    uint8_t counters[16] = {};
    for (size_t offset = 0; offset + 188 <= sample.size(); offset += 188)
    {
        mux.insert(mux.end(), sample.begin() + offset, sample.begin() + offset + 188);
        for (int i = 0; i < fill; i++)
        {
            const int other = (offset / 188 + i) % 16;
            uint8_t packet[188];
            memset(packet, 0x5A, sizeof(packet));
            packet[0] = 0x47;
            packet[1] = 0x11;
            packet[2] = other;
            packet[3] = 0x10 | (counters[other]++ & 0x0F);
            mux.insert(mux.end(), packet, packet + 188);
        }
    }
    return mux;
}

double cpu_seconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of another running process, from /proc.
double process_cpu_seconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which may hold spaces: state is
    // the third field, utime and stime the 14th and 15th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int index = 3; index <= 15 && fields >> field; index++)
    {
        ticks += index >= 14 ? std::stoull(field) : 0;
    }
    return static_cast<double>(ticks) / sysconf(_SC_CLK_TCK);
}

uint64_t file_size(const std::string& path)
{
    GStatBuf buffer;
    return g_stat(path.c_str(), &buffer) == 0 ? buffer.st_size : 0;
}

struct CounterErrors
{
    size_t before = 0; // in the first bytes given
    size_t after = 0;
    std::set<int> pids;
};

// Continuity counter breaks of the service packets in a recording (the
// generated PAT and PMT, PIDs 0 and 255, keep counters of their own),
// those in its first split bytes apart from the rest.
CounterErrors count_counter_errors(const std::string& path, uint64_t split)
{
    const std::vector<uint8_t> ts = read_file_bytes(path);
    std::map<int, int> last;
    CounterErrors errors;
    for (size_t offset = 0; offset + 188 <= ts.size(); offset += 188)
    {
        const uint8_t* packet = ts.data() + offset;
        const int pid = ((packet[1] << 8) | packet[2]) & 0x1FFF;
        if (pid == 0 || pid == 255 || (packet[3] & 0x10) == 0)
        {
            continue;
        }
        const int counter = packet[3] & 0x0F;
        if (last.count(pid) != 0 && ((last[pid] + 1) & 0x0F) != counter)
        {
            (offset < split ? errors.before : errors.after)++;
            errors.pids.insert(pid);
        }
        last[pid] = counter;
    }
    return errors;
}

// The frontend thread's per-packet work over the whole multiplex in memory:
// a PID test per stream and a buffered write for each match.
double route_in_memory(const FrontendThread& thread, const std::vector<uint8_t>& mux, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; round++)
    {
        for (size_t offset = 0; offset + 188 <= mux.size(); offset += 188)
        {
            const uint8_t* packet = mux.data() + offset;
            const int pid = ((packet[1] << 8) | packet[2]) & 0x1FFF;
            for (const auto& stream : thread.get_streams())
            {
                if (stream->get_mpeg_stream().contains_pid(pid))
                {
                    stream->write(packet, 188);
                }
            }
        }
    }
    return seconds_since(start);
}

// Packets of the multiplex that the streams take, each counted once per
// stream that takes it (as the outputs count them).
size_t count_routable(const FrontendThread& thread, const std::vector<uint8_t>& mux)
{
    size_t count = 0;
    for (size_t offset = 0; offset + 188 <= mux.size(); offset += 188)
    {
        const int pid = ((mux[offset + 1] << 8) | mux[offset + 2]) & 0x1FFF;
        for (const auto& stream : thread.get_streams())
        {
            count += stream->get_mpeg_stream().contains_pid(pid) ? 1 : 0;
        }
    }
    return count;
}

double children_cpu_seconds()
{
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long voluntary_switches()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

// With the tuner's lock gone nothing arrives: how often this process still
// wakes up (the pipe reader's 100 ms time-out and this thread's sleep count).
void report_quiet_wake_ups(const VirtualAdapter& adapter)
{
    adapter.control("lock 0 off");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long before = voluntary_switches();
    const double seconds = 2;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const long switches = voluntary_switches() - before;
    adapter.control("lock 0 on");
    printf("  while nothing arrives: %.1f wake-ups/s in this process (the pipe reader's 10/s included)\n",
           switches / seconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

}

// Packets per CPU-second of this process and the adapter's while routing.
struct RoutingResult
{
    double routed = 0;
    double multiplex = 0;
    // The packets of the multiplex that its streams take (as they count them).
    size_t service_packets = 0;
};

RoutingResult route_live(const std::vector<uint8_t>& mux, const char* bit_rate, double seconds, double* memory_rate)
{
    RoutingResult result;
    VirtualAdapterConfig config;
    config.add_adapter("DVB-T");
    config.add_transponder("T", "0", FREQUENCY, "wide.ts", {{"lock_delay_ms", "0"}, {"bit_rate", bit_rate}});
    VirtualAdapter adapter(config, {{"wide.ts", mux}});
    DeviceManager devices;
    devices.initialise();
    Channel eins = make_channel(1, "Quiva Eins", FREQUENCY, 273);
    Channel zwei = make_channel(2, "Quiva Zwei HD", FREQUENCY, 274);
    Channel ceska = make_channel(3, "Ceska Quiva", FREQUENCY, 276);
    {
        OwnStreamingContext streaming;
        FrontendThread thread(*devices.get_frontends().front(), streaming.context);
        thread.start_display(eins);
        PipeDrain drain(FrontendThread::get_fifo_path());
        thread.start_recording(zwei, "", false);
        thread.start_recording(ceska, "", false);
        std::vector<std::string> files;
        for (const auto& stream : thread.get_streams())
        {
            if (stream->is_recording())
            {
                files.push_back(stream->get_filename());
            }
        }
        auto outputs = [&] {
            uint64_t bytes = drain.get_bytes();
            for (const std::string& file : files)
            {
                bytes += file_size(file);
            }
            return bytes;
        };
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const uint64_t bytes_before = outputs();
        const uint64_t drain_before = drain.get_cpu_ns();
        const double cpu_before = cpu_seconds();
        const double adapter_before = process_cpu_seconds(adapter.get_pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double elapsed = seconds_since(start);
        const double cpu = cpu_seconds() - cpu_before;
        const double adapter_cpu = process_cpu_seconds(adapter.get_pid()) - adapter_before;
        const double drain_cpu = (drain.get_cpu_ns() - drain_before) / 1e9;
        const uint64_t routed = (outputs() - bytes_before) / 188;
        const double routed_rate = routed / elapsed;
        // The tuner's demultiplexer passed over the packets of the other
        // services; how many went by follows from the streams' share.
        result.service_packets = count_routable(thread, mux);
        const double multiplex = routed * (mux.size() / 188.0) / result.service_packets;
        printf("frontend thread, multiplex paced at %s: %.0f packets/s routed to 1 pipe + 2 recordings "
               "(%.1f Mbit/s of output), this process %.2f%% of a core (%.2f%% of it the pipe's reader), "
               "the adapter %.2f%%\n",
               strcmp(bit_rate, "0") == 0 ? "its own PCRs" : "1 Gbit/s", routed_rate,
               routed_rate * 188 * 8 / 1e6, 100 * cpu / elapsed, 100 * drain_cpu / elapsed,
               100 * adapter_cpu / elapsed);
        result.routed = routed / (cpu + adapter_cpu);
        result.multiplex = multiplex / (cpu + adapter_cpu);
        printf("  per CPU-second of both: %.0f packets routed, %.0f packets of multiplex passed by "
               "(the sample file %.1f times over)\n",
               result.routed, result.multiplex, multiplex / (mux.size() / 188.0));
        std::vector<uint64_t> sizes;
        for (const std::string& file : files)
        {
            sizes.push_back(file_size(file));
        }
        if (memory_rate != nullptr)
        {
            report_quiet_wake_ups(adapter);
        }

        thread.stop();
        // Before the in-memory pass below writes into the same files. The
        // adapter counts the packets that go by while the signal is away, so
        // each PID shows one break across that time (none when a multiple of
        // 16 went by); its loop point is seamless.
        for (size_t i = 0; i < files.size(); i++)
        {
            const CounterErrors errors = count_counter_errors(files[i], sizes[i]);
            printf("  %s: %zu continuity errors while routing, %zu after it%s, on %zu PIDs\n",
                   Glib::path_get_basename(files[i]).c_str(), errors.before, errors.after,
                   memory_rate != nullptr ? " (2 s without signal among it)" : "", errors.pids.size());
        }
        if (memory_rate != nullptr)
        {
            const int rounds = 3;
            *memory_rate = rounds * (mux.size() / 188) / route_in_memory(thread, mux, rounds);
        }
        thread.stop_recording(zwei);
        thread.stop_recording(ceska);
        thread.stop_display();
        for (const std::string& file : files)
        {
            g_unlink(file.c_str());
        }
    }
    return result;
}

int run_routing_benchmark(double seconds)
{
    char pattern[] = "/tmp/quiva-bench-streaming-XXXXXX";
    const std::string folder = g_mkdtemp(pattern);
    g_setenv("HOME", folder.c_str(), TRUE);
    if (chdir(folder.c_str()) != 0)
    {
        return 1;
    }
    const double sample_seconds = 8;
    generate_samples(folder + "/samples", sample_seconds);
    const std::vector<uint8_t> sample = read_file_bytes(folder + "/samples/dvb-t/T578.ts");
    const std::vector<uint8_t> mux = make_wide_mux(sample, sample_seconds, 60e6);
    const std::string mux_path = folder + "/wide.ts";
    std::ofstream(mux_path, std::ios::binary).write(reinterpret_cast<const char*>(mux.data()), mux.size());
    const size_t mux_packets = mux.size() / 188;
    printf("multiplex: %zu packets, %.1f Mbit/s over %.0f s (sample %.2f Mbit/s)\n", mux_packets,
           mux.size() * 8 / sample_seconds / 1e6, sample_seconds, sample.size() * 8 / sample_seconds / 1e6);

    // At the multiplex's own 60 Mbit/s, then paced far faster than we can
    // read (the excess overflows the dvr device), which shows the ceiling.
    // (The adapter's --fast mode stalls while the thread is stopped for a
    // set-up, so no second stream can be set up in it.)
    double memory_rate = 0;
    std::vector<RoutingResult> results;
    for (const char* bit_rate : {"0", "1000000000"})
    {
        results.push_back(route_live(mux, bit_rate, seconds, memory_rate == 0 ? &memory_rate : nullptr));
    }
    printf("routing loop alone, whole multiplex from memory: %.0f packets/s (%.0f Mbit/s of multiplex)\n",
           memory_rate, memory_rate * 188 * 8 / 1e6);

    // The same three services out of the same file, each into a file of its
    // own; the file ten times over, so that starting up weighs little.
    const int loops = 10;
    std::vector<std::string> arguments = {"ffmpeg", "-v", "error", "-y", "-stream_loop", std::to_string(loops - 1),
                                          "-i", mux_path};
    std::vector<std::string> ffmpeg_files;
    for (const char* program : {"273", "274", "276"})
    {
        ffmpeg_files.push_back(folder + "/ffmpeg-" + program + ".ts");
        arguments.insert(arguments.end(),
                         {"-map", std::string("0:p:") + program, "-c", "copy", "-f", "mpegts", ffmpeg_files.back()});
    }
    std::string output;
    const double children_before = children_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    const int status = run_program(arguments, output, {}, 300000);
    const double ffmpeg_time = seconds_since(start);
    const double ffmpeg_cpu = children_cpu_seconds() - children_before;
    if (status != 0)
    {
        printf("ffmpeg failed (%d): %s\n", status, output.c_str());
    }
    else
    {
        // What it wrote: its own tables and the services' packets, as ours.
        uint64_t written = 0;
        for (const std::string& file : ffmpeg_files)
        {
            written += file_size(file) / 188;
        }
        const double routed = written / ffmpeg_cpu;
        printf("ffmpeg demultiplexing the same 3 services from the same file %d times over (-stream_loop, "
               "-map 0:p:N -c copy, 3 files): %.2f s, %.2f CPU-seconds for %zu packets of multiplex, %zu of them "
               "the services', %llu packets written; per CPU-second %.0f packets routed, %.0f of multiplex\n",
               loops, ffmpeg_time, ffmpeg_cpu, loops * mux_packets, loops * results.back().service_packets,
               static_cast<unsigned long long>(written), routed, loops * mux_packets / ffmpeg_cpu);
        printf("against ffmpeg, packets routed per CPU-second of every process: %.2fx at the stream's pace, "
               "%.2fx at 1 Gbit/s\n",
               results.front().routed / routed, results.back().routed / routed);
    }
    const std::string command = "cd / && rm -rf '" + folder + "'";
    return system(command.c_str()) == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    double seconds = 5;
    int changes = 20;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (strcmp(argv[i], "--seconds") == 0)
        {
            seconds = atof(argv[i + 1]);
        }
        else if (strcmp(argv[i], "--changes") == 0)
        {
            changes = atoi(argv[i + 1]);
        }
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    g_log_set_handler(nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_DEBUG),
                      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    try
    {
        const int routing = run_routing_benchmark(seconds);
        const int change = run_channel_change_benchmark(changes);
        return routing != 0 ? routing : change;
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "bench_streaming: %s\n", e.what());
    }
    catch (const Glib::Exception& e)
    {
        fprintf(stderr, "bench_streaming: %s\n", e.what().c_str());
    }
    return 1;
}
