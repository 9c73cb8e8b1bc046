/*
 * Times, medians, sample files and a pipe reader for the streaming benchmarks. PipeDrain does its
 * reading on a thread that runs from construction to destruction, while the benchmark's thread
 * polls its counters. The two share atomics, and the time of the first byte is a plain field that
 * relies on the order of writes in the loop. Failures to generate, read or open are thrown as
 * runtime_error.
 */
#include "bench/streaming/bench_support.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/syscall.h>
#include <stdexcept>
#include <unistd.h>

#include "tests/support/child_process.h"

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
    {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives index 2, so
    // 3.
    return values[values.size() / 2];
}

void generate_samples(const std::string& folder, double seconds)
{
    std::string output;
    const int status = run_program({QUIVA_BINARY_DIR "/tools/sample-mux/quiva-sample-mux", "-o", folder, "-n",
                                    "dvb-t", "-s", std::to_string(seconds)},
                                   output, {}, 120000);
    if (status != 0)
    {
        throw std::runtime_error("quiva-sample-mux failed: " + output);
    }
}

std::vector<uint8_t> read_file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        throw std::runtime_error("cannot read " + path);
    }
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PipeDrain::PipeDrain(const std::string& path)
    : fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), stopping(false), bytes(0), tid(0)
{
    if (fd == -1)
    {
        throw std::runtime_error("cannot open " + path);
    }
    // Started last, once fd is known to be good, because run uses the other members at once.
    thread = std::thread(&PipeDrain::run, this);
}

PipeDrain::~PipeDrain()
{
    stopping = true;
    thread.join();
    ::close(fd);
}

uint64_t PipeDrain::get_cpu_ns() const
{
    // The first field of schedstat: time on a CPU.
    std::ifstream in("/proc/self/task/" + std::to_string(tid.load()) + "/schedstat");
    // Stays 0 if the file can't be opened, as before run has stored its thread id.
    uint64_t ns = 0;
    in >> ns;
    return ns;
}

void PipeDrain::run()
{
    tid = syscall(SYS_gettid);
    std::vector<uint8_t> buffer(1 << 16);
    while (!stopping)
    {
        // Like a player's input thread: woken by data, not by a clock (the
        // time-out only lets a stop through).
        struct pollfd pfd = {fd, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0)
        {
            continue;
        }
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0)
        {
            if (bytes == 0)
            {
                // Must be written before bytes grows: has_data turning true is what tells the
                // other thread that this field is ready.
                first_byte = std::chrono::steady_clock::now();
            }
            bytes += count;
        }
        else
        {
            // With no writer on the pipe, poll can return at once and read gives 0, so this pause
            // keeps the loop from spinning.
            usleep(1000);
        }
    }
}
