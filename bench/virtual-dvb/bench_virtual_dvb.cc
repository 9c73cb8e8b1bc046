// bench_virtual_dvb [--adapters N] [--seconds S] [--rate BITS_PER_SECOND] [--log]
// Mounts N DVB-T adapters, each on its own transponder carrying a stream
// paced by its PCRs at RATE, reads every dvr0 from its own thread and
// reports the throughput, the packets lost (continuity errors, EOVERFLOW)
// and the CPU time of quiva-virtual-dvb. Then one adapter at RATE read in
// 188-, 1316- and 65424-byte reads (one packet, seven as a network stream
// sends them, the kernel's usual chunk), and one adapter in --fast mode,
// which delivers as fast as the reader reads.
#include "tests/support/transport_stream_builder.h"
#include "tests/support/virtual_adapter.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/dvb/dmx.h>
#include <linux/dvb/frontend.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

struct Options
{
    int adapters = 4;
    double seconds = 10;
    uint64_t rate = 60000000;
    bool show_log = false;
};

// Each reader thread fills its own without a lock; run looks at them only after joining the
// threads.
struct ReaderResult
{
    uint64_t bytes = 0;
    uint64_t counter_errors = 0;
    uint64_t overflows = 0;
};

// 1000 packets: video with the PCR, audio, PAT.
Bytes make_stream(uint64_t rate)
{
    TransportStreamBuilder builder;
    for (int i = 0; i < 1000; i++)
    {
        // The order of the tests matters, as multiples of 100 are multiples of 20 too. Of the 1000
        // rounds 10 add the PAT, 40 a PCR, 100 audio on 0x101 (i ending in 1) and the remaining
        // 850 video on 0x100.
        if (i % 100 == 0)
        {
            builder.add_section(0, make_pat(1, { { 1, 0x100 } }));
        }
        else if (i % 20 == 0)
        {
            builder.add_pcr(0x100, rate);
        }
        else
        {
            builder.add_payload(i % 10 == 1 ? 0x101 : 0x100, (uint8_t)i);
        }
    }
    return builder.get_bytes();
}

double cpu_seconds_of(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or parentheses, so fields
    // can be counted reliably only from the last one.
    size_t end = text.rfind(')');
    if (end == std::string::npos)
    {
        return 0;
    }
    unsigned long user = 0, system = 0;
    // Fields after the command: state is field 3, utime 14, stime 15.
    sscanf(text.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
    // The kernel counts in clock ticks: at 100 ticks a second, 250 ticks make 2.5 s. Short runs
    // are therefore coarse.
    return (double)(user + system) / sysconf(_SC_CLK_TCK);
}

// Covers all threads of this process, so with several adapters it is the sum of their readers.
double own_cpu_seconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Call it straight after the system call it judges, since the message is built from errno. It ends
// the whole process, also when called from a reader thread.
void check(bool ok, const std::string& what)
{
    if (!ok)
    {
        fprintf(stderr, "bench_virtual_dvb: %s: %s\n", what.c_str(), strerror(errno));
        exit(1);
    }
}

// Tunes adapter n, taps every PID into dvr0 and reads until stop.
void read_adapter(const VirtualAdapter& adapter, int n, size_t read_size, const std::atomic<bool>& go,
    const std::atomic<bool>& stop, ReaderResult& result)
{
    int frontend = open(adapter.get_device(n, "frontend0").c_str(), O_RDWR | O_NONBLOCK);
    check(frontend >= 0, "open frontend0");
    dvb_frontend_parameters parameters {};
    // The same formula as in run, so adapter n finds its own transponder: n = 2 gives 490 MHz.
    parameters.frequency = 474000000 + n * 8000000;
    parameters.u.ofdm.bandwidth = BANDWIDTH_AUTO;
    check(ioctl(frontend, FE_SET_FRONTEND, &parameters) == 0, "FE_SET_FRONTEND");
    fe_status_t status = fe_status_t(0);
    // Setting the frontend doesn't wait for the lock, so the status is polled every 5 ms until it
    // shows up.
    while (!(status & FE_HAS_LOCK))
    {
        usleep(5000);
        check(ioctl(frontend, FE_READ_STATUS, &status) == 0, "FE_READ_STATUS");
    }
    int dvr = open(adapter.get_device(n, "dvr0").c_str(), O_RDONLY);
    int demux = open(adapter.get_device(n, "demux0").c_str(), O_RDWR);
    check(dvr >= 0 && demux >= 0, "open dvr0 and demux0");
    dmx_pes_filter_params filter {};
    // One above the largest 13-bit PID (0x1FFF): the DVB API's value for the whole transport
    // stream.
    filter.pid = 0x2000;
    filter.input = DMX_IN_FRONTEND;
    filter.output = DMX_OUT_TS_TAP;
    filter.pes_type = DMX_PES_OTHER;
    // Starts the filter with the ioctl itself, so no separate DMX_START is needed.
    filter.flags = DMX_IMMEDIATE_START;
    check(ioctl(demux, DMX_SET_PES_FILTER, &filter) == 0, "DMX_SET_PES_FILTER");
    std::vector<uint8_t> buffer(read_size);
    int counters[8192];
    // -1 marks a PID not seen yet, so its first packet is never taken for a break.
    std::fill(counters, counters + 8192, -1);
    bool counting = false;
    // The dvr is opened blocking, so stop is noticed only once a read returns. The adapter has to
    // keep delivering until the thread has been joined.
    while (!stop)
    {
        ssize_t n_read = read(dvr, buffer.data(), buffer.size());
        if (n_read < 0)
        {
            check(errno == EOVERFLOW, "read dvr0");
            // Adds 1 once counting has begun and 0 during the warm-up. An overflow is a loss to
            // report, not a reason to end the reading.
            result.overflows += counting;
            continue;
        }
        counting = counting || go;
        if (!counting)
        {
            continue;  // still warming up
        }
        result.bytes += n_read;
        // Every read size used is a multiple of 188 (1316 is 7 packets, 65424 is 348), so packets
        // are expected to start at offset 0 of each read.
        for (ssize_t offset = 0; offset + 188 <= n_read; offset += 188)
        {
            const uint8_t* packet = &buffer[offset];
            uint16_t pid = ((packet[1] & 0x1F) << 8) | packet[2];
            // Packets without a payload don't advance the continuity counter and would look like
            // errors.
            if (!(packet[3] & 0x10))
            {
                continue;
            }
            int counter = packet[3] & 0x0F;
            // The counter wraps from 15 to 0. A gap counts once however many packets it swallowed,
            // and a loss of exactly 16 on one PID goes unseen.
            result.counter_errors += counters[pid] >= 0 && ((counters[pid] + 1) & 0x0F) != counter;
            counters[pid] = counter;
        }
    }
    close(demux);
    close(dvr);
    close(frontend);
}

void run(const Options& options, int adapters, bool fast, size_t read_size = 188 * 348)
{
    VirtualAdapterConfig config;
    for (int n = 0; n < adapters; n++)
    {
        config.add_adapter("DVB-T", "Bench " + std::to_string(n));
        config.add_transponder("T" + std::to_string(n), std::to_string(n), 474000000 + n * 8000000, "bench.ts",
            { { "lock_delay_ms", "10" } });
    }
    VirtualAdapter adapter(config, { { "bench.ts", make_stream(options.rate) } }, fast);
    std::atomic<bool> go(false), stop(false);
    // Sized in full before the threads start, because each holds a reference to its element and
    // the vector must not reallocate.
    std::vector<ReaderResult> results(adapters);
    std::vector<std::thread> readers;
    for (int n = 0; n < adapters; n++)
    {
        // std::thread copies its arguments, so the shared flags and the result need explicit
        // reference wrappers.
        readers.emplace_back(read_adapter, std::cref(adapter), n, read_size, std::cref(go), std::cref(stop),
            std::ref(results[n]));
    }
    // Time for the readers to tune, lock and get the stream flowing; what they read before go is
    // thrown away.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double tool_start = cpu_seconds_of(adapter.get_pid());
    double own_start = own_cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
    stop = true;
    // Elapsed and CPU time are taken before the join, so waiting for the readers to finish isn't
    // measured.
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double tool_cpu = cpu_seconds_of(adapter.get_pid()) - tool_start;
    double own_cpu = own_cpu_seconds() - own_start;
    for (auto& reader : readers)
    {
        reader.join();
    }
    uint64_t total = 0, errors = 0, overflows = 0;
    for (int n = 0; n < adapters; n++)
    {
        // Bytes to megabits: 75,000,000 bytes in 10 s are 60 Mbit/s.
        printf("  adapter%d: %8.2f Mbit/s, %llu continuity errors, %llu overflows\n", n,
            results[n].bytes * 8 / elapsed / 1e6, (unsigned long long)results[n].counter_errors,
            (unsigned long long)results[n].overflows);
        total += results[n].bytes;
        errors += results[n].counter_errors;
        overflows += results[n].overflows;
    }
    printf("%s, %d adapter(s), %zu-byte reads, %.1f s: total %.2f Mbit/s (%.1f MB/s), lost: %llu continuity "
        "errors, %llu overflows\n", fast ? "fast mode" : "paced", adapters, read_size, elapsed,
        total * 8 / elapsed / 1e6, total / elapsed / 1e6, (unsigned long long)errors, (unsigned long long)overflows);
    // CPU seconds per 10^9 bytes delivered: 0.5 s for 2.5 GB gives 0.2. With nothing delivered it
    // prints 0 instead of dividing by zero.
    printf("  quiva-virtual-dvb CPU: %.1f%% of one core (%.2f s per GB); readers: %.1f%%\n",
        100 * tool_cpu / elapsed, total > 0 ? tool_cpu / (total / 1e9) : 0.0, 100 * own_cpu / elapsed);
    if (options.show_log)
    {
        printf("%s", adapter.get_log().c_str());
    }
    fflush(stdout);
}

}

int main(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; i += 2)
    {
        std::string name = argv[i];
        if (name == "--log")
        {
            options.show_log = true;
            // The loop steps over an option and its value; --log has no value, so one step is
            // taken back.
            i--;
        }
        else if (i + 1 >= argc)
        {
            fprintf(stderr, "%s needs a value\n", argv[i]);
            return 2;
        }
        else if (name == "--adapters")
        {
            options.adapters = atoi(argv[i + 1]);
        }
        else if (name == "--seconds")
        {
            options.seconds = atof(argv[i + 1]);
        }
        else if (name == "--rate")
        {
            options.rate = strtoull(argv[i + 1], nullptr, 10);
        }
        else
        {
            fprintf(stderr, "Usage: %s [--adapters N] [--seconds S] [--rate BITS_PER_SECOND] [--log]\n", argv[0]);
            return 2;
        }
    }
    try
    {
        printf("Stream rate by PCR: %.1f Mbit/s per adapter\n", options.rate / 1e6);
        run(options, options.adapters, false);
        // The smaller the read, the more system calls for the same stream, which shows in the
        // readers' CPU share.
        for (size_t read_size : { 188, 1316, 65424 })
        {
            run(options, 1, false, read_size);
        }
        run(options, 1, true);
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "bench_virtual_dvb: %s\n", e.what());
        return 1;
    }
    return 0;
}
