/*
 * Replays a file of 188-byte packets at the pace of the PCR values inside it. The call operator
 * gathers packets in a batch until one with a PCR arrives, adds the PCR step to a running stream
 * time, and hands the batch to write_batch with that time scaled by clock_factor. write_batch
 * sleeps until start_us plus the due time, so start_us has to be set before the first batch. The
 * worst lag is atomic, so it can be read while the feed is running.
 */
#include "bench/player/paced_feed.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

const size_t packet_size = 188;
// 27 MHz PCR ticks per microsecond.
const int64_t ticks_per_us = 27;
// A jump beyond this (or backwards) is a discontinuity: the schedule goes on
// from where it was.
const int64_t largest_step_us = 1000000;

int64_t now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The packet's PCR in 27 MHz ticks, or -1 when it carries none.
int64_t read_pcr(const unsigned char* packet)
{
    const bool has_adaptation = (packet[3] & 0x20) != 0;
    // The adaptation field must hold at least 7 bytes: one of flags and six of PCR.
    if (packet[0] != 0x47 || !has_adaptation || packet[4] < 7 || (packet[5] & 0x10) == 0)
    {
        return -1;
    }
    const int64_t base = (int64_t(packet[6]) << 25) | (int64_t(packet[7]) << 17) | (int64_t(packet[8]) << 9) |
                         (int64_t(packet[9]) << 1) | (packet[10] >> 7);
    const int64_t extension = ((packet[10] & 1) << 8) | packet[11];
    // The base counts at 90 kHz and the extension at 27 MHz: a base of 90000 gives 27000000 ticks,
    // one second.
    return base * 300 + extension;
}

int packet_pid(const unsigned char* packet)
{
    return ((packet[1] & 0x1f) << 8) | packet[2];
}

}

// A skew of 100 ppm turns a due time of 10000000 us into 9999000 us, so batches leave earlier. A
// skew of -1000000 would divide by zero.
PacedFeed::PacedFeed(const std::string& file_path, int skew_ppm)
    : file_path(file_path), clock_factor(1.0 / (1.0 + skew_ppm * 1e-6)), worst_lag_us(0), start_us(0)
{
}

void PacedFeed::operator()(int out, const std::atomic<bool>& stopping)
{
    FILE* in = fopen(file_path.c_str(), "rb");
    start_us = now_us();
    std::string batch;
    unsigned char packet[packet_size];
    int pcr_pid = -1;
    int64_t last_pcr = -1;
    int64_t stream_us = 0;
    while (in != nullptr && !stopping && fread(packet, packet_size, 1, in) == 1)
    {
        const int64_t pcr = read_pcr(packet);
        // The first PID seen with a PCR becomes the only clock; PCRs on other PIDs are sent on as
        // plain packets.
        if (pcr >= 0 && (pcr_pid < 0 || packet_pid(packet) == pcr_pid))
        {
            pcr_pid = packet_pid(packet);
            const int64_t step_us = last_pcr < 0 ? 0 : (pcr - last_pcr) / ticks_per_us;
            stream_us += step_us < 0 || step_us > largest_step_us ? 0 : step_us;
            // Updated after a discontinuity too, so the next step is measured on the new time
            // base.
            last_pcr = pcr;
            if (!write_batch(out, batch, static_cast<int64_t>(stream_us * clock_factor)))
            {
                break;
            }
            batch.clear();
        }
        // Appended after the write, so a packet with a PCR opens the next batch.
        batch.append(reinterpret_cast<const char*>(packet), packet_size);
    }
    if (!stopping)
    {
        write_batch(out, batch, static_cast<int64_t>(stream_us * clock_factor));
    }
    if (in != nullptr)
    {
        fclose(in);
    }
}

bool PacedFeed::write_batch(int out, const std::string& batch, int64_t due_us)
{
    // The deadline is absolute: a late batch does not push back the later ones, and one already
    // due goes out at once.
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::microseconds(start_us + due_us)));
    // Taken before the write, so a write that blocks shows up in the lag of the next batch.
    const int64_t lag_us = now_us() - start_us - due_us;
    if (lag_us > worst_lag_us)
    {
        worst_lag_us = lag_us;
    }
    return batch.empty() || write(out, batch.data(), batch.size()) == static_cast<ssize_t>(batch.size());
}
