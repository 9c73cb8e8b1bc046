#ifndef QUIVA_BENCH_STREAMING_BENCH_SUPPORT_H
#define QUIVA_BENCH_STREAMING_BENCH_SUPPORT_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "dvb/channel.h"
#include "tests/streaming/service_mux.h"

// Pieces shared by the two streaming benchmarks.

double seconds_since(std::chrono::steady_clock::time_point start);
double median(std::vector<double> values);

// The samples of quiva-sample-mux (DVB-T network) in folder.
void generate_samples(const std::string& folder, double seconds);

std::vector<uint8_t> read_file_bytes(const std::string& path);

// Reads a pipe as fast as it can and notes when the first byte came.
class PipeDrain
{
public:
    explicit PipeDrain(const std::string& path);
    ~PipeDrain();
    uint64_t get_bytes() const { return bytes; }
    bool has_data() const { return bytes > 0; }
    std::chrono::steady_clock::time_point get_first_byte_time() const { return first_byte; }
    // CPU time of the reading thread so far (nanoseconds).
    uint64_t get_cpu_ns() const;

private:
    void run();
    int fd;
    std::atomic<bool> stopping;
    std::atomic<uint64_t> bytes;
    std::atomic<long> tid;
    std::chrono::steady_clock::time_point first_byte;
    std::thread thread;
};

int run_routing_benchmark(double seconds);
int run_channel_change_benchmark(int changes);

#endif
