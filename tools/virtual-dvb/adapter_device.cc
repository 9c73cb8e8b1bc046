#include "adapter_device.h"

#include "demux_filter.h"
#include "stream_file.h"
#include "time_stamps.h"
#include "transponder.h"

#include <algorithm>
#include <cstring>
#include <glib.h>

namespace
{

const uint64_t FALLBACK_BIT_RATE = 4000000;
const int64_t MAX_LAG_US = 500000;
const size_t FAST_BATCH = 20000;
const size_t FAST_CHUNK = 64;
// Packets per second that fast mode may pass over for sparse or absent
// tapped PIDs, so a waiting reader costs a bounded share of a core.
const double FAST_SKIP_RATE = 500000;
const double FAST_SKIP_BURST = FAST_SKIP_RATE / 50;
// PCRs (in 27 MHz ticks), PTS and DTS wrap at 2^33 periods of 90 kHz.
const int64_t TIME_STAMP_RANGE = (int64_t(1) << 33) * 300;

}

AdapterDevice::AdapterDevice(const AdapterConfig& adapter, std::vector<Transponder*> transponders, bool fast_mode)
    : config(adapter), frontend(adapter, std::move(transponders)), properties(frontend, adapter.type),
      dvr(DVR_BUFFER_SIZE), fast(fast_mode)
{
}

void AdapterDevice::remove_filter(DemuxFilter* filter)
{
    filters.erase(std::remove(filters.begin(), filters.end(), filter), filters.end());
}

void AdapterDevice::restart_sections()
{
    for (DemuxFilter* filter : filters)
    {
        filter->restart_sections();
    }
}

void AdapterDevice::set_corruption(int percent, int64_t now)
{
    corrupt_percent = std::clamp(percent, 0, 100);
    corrupt_share = 0;
    frontend.set_corruption(corrupt_percent, now);
}

int64_t AdapterDevice::get_deadline() const
{
    int64_t deadline = frontend.get_deadline();
    for (const DemuxFilter* filter : filters)
    {
        int64_t t = filter->get_deadline();
        if (t != 0 && (deadline == 0 || t < deadline))
        {
            deadline = t;
        }
    }
    return deadline;
}

// The air goes on without us: a lost lock or a retune that comes back to the
// same stream resumes where the transponder is by now, with the counters and
// the clock of the packets missed; another stream starts from its beginning,
// its first PCRs marked as a new time base.
void AdapterDevice::follow_lock(int64_t now)
{
    Transponder* locked = frontend.get_locked();
    std::shared_ptr<StreamFile> next = locked != nullptr ? locked->stream : nullptr;
    if (locked == transponder && next == stream)
    {
        return;
    }
    if (stream != nullptr)
    {
        left = { transponder, stream, now };
    }
    restart_sections();
    transponder = locked;
    stream = next;
    delivered = 0;
    clock_start = now;
    if (stream == nullptr)
    {
        return;
    }
    uint64_t left_rate = bit_rate;
    bit_rate = locked->config.bit_rate != 0 ? locked->config.bit_rate : stream->get_pcr_bit_rate();
    if (bit_rate == 0)
    {
        g_message("%s has no PCR and no bit_rate; playing at %u bit/s", stream->get_path().c_str(),
            (unsigned)FALLBACK_BIT_RATE);
        bit_rate = FALLBACK_BIT_RATE;
    }
    if (left.transponder == locked && left.stream == stream)
    {
        pass_over((uint64_t)((now - left.at) * (left_rate / (8e6 * TS_PACKET_SIZE))));
    }
    else
    {
        position = 0;
        loop_shift = 0;
        if (left.stream != nullptr)
        {
            pcr_jumped.set();
        }
    }
    loop_ticks = stream->get_loop_ticks();
    if (loop_ticks == 0)
    {
        loop_ticks = (int64_t)((double)stream->get_packet_count() * TS_PACKET_SIZE * 8 * 27e6 / (double)bit_rate);
    }
    g_debug("adapter%d plays %s at %llu bit/s from packet %zu", config.index, stream->get_path().c_str(),
        (unsigned long long)bit_rate, position);
}

// Moves the air on by packets that nobody receives; their counters still
// count, so a client sees the loss.
void AdapterDevice::pass_over(uint64_t packets)
{
    size_t count = stream->get_packet_count();
    loop_passed((position + packets) / count);
    // Sixteen loops bring every counter back to where it was.
    packets %= 16 * (uint64_t)count;
    for (uint64_t i = 0; i < packets; i++)
    {
        const uint8_t* packet = stream->get_packet(position);
        uint16_t pid = ((packet[1] & 0x1F) << 8) | packet[2];
        if ((packet[3] & 0x10) && !stopped_pids[pid])
        {
            counters[pid] = (counters[pid] + 1) & 0x0F;
        }
        position = (position + 1) % count;
    }
}

void AdapterDevice::loop_passed(uint64_t loops)
{
    loop_shift = (int64_t)((loop_shift + (loops % TIME_STAMP_RANGE) * (unsigned __int128)loop_ticks)
        % TIME_STAMP_RANGE);
}

bool AdapterDevice::fast_filling() const
{
    return fast && dvr_reader
        && std::any_of(filters.begin(), filters.end(), [](const DemuxFilter* f) { return f->taps_dvr(); });
}

void AdapterDevice::update(int64_t now, bool dvr_wanted)
{
    frontend.update(now);
    for (DemuxFilter* filter : filters)
    {
        filter->update(now);
    }
    follow_lock(now);
    if (stream == nullptr)
    {
        return;
    }
    if (dvr_wanted && fast_filling())
    {
        fill_fast(now);
    }
    deliver_due(now);
}

// Up to half of dvr0, leaving room for what the clock brings while the
// reader is away.
void AdapterDevice::fill_fast(int64_t now)
{
    skip_budget = std::min(FAST_SKIP_BURST, skip_budget + (now - skip_budget_at) * FAST_SKIP_RATE / 1e6);
    skip_budget_at = now;
    size_t limit = dvr.capacity() / 2;
    size_t batch = 0;
    while (dvr.error == 0 && dvr.available() + FAST_CHUNK * TS_PACKET_SIZE <= limit && batch < FAST_BATCH
        && skip_budget > 0)
    {
        size_t before = dvr.available();
        deliver(FAST_CHUNK);
        batch += FAST_CHUNK;
        double taken = (double)(dvr.available() - before) / TS_PACKET_SIZE;
        skip_budget -= std::max(0.0, FAST_CHUNK - taken);
    }
}

void AdapterDevice::deliver_due(int64_t now)
{
    double packets_per_us = bit_rate / (8e6 * TS_PACKET_SIZE);
    uint64_t due = (uint64_t)((now - clock_start) * packets_per_us);
    if (due < delivered)
    {
        // Fast mode ran ahead: the clock goes on from there.
        clock_start = now - (int64_t)(delivered / packets_per_us);
        return;
    }
    uint64_t lag_limit = (uint64_t)(MAX_LAG_US * packets_per_us);
    if (due > delivered + lag_limit)
    {
        // We were not scheduled for a while: the lost time is lost, as on
        // hardware whose buffer overflowed, instead of a burst.
        g_debug("adapter%d skips %llu packets of lag", config.index, (unsigned long long)(due - delivered));
        restart_sections();
        pass_over(due - delivered);
        delivered = due;
        return;
    }
    deliver(due - delivered);
}

void AdapterDevice::deliver(size_t packets)
{
    delivered += packets;
    if (filters.empty())
    {
        pass_over(packets);
        return;
    }
    for (size_t i = 0; i < packets; i++)
    {
        deliver_packet(stream->get_packet(position));
        position = (position + 1) % stream->get_packet_count();
        if (position == 0)
        {
            restart_sections();
            loop_passed(1);
        }
    }
}

void AdapterDevice::deliver_packet(const uint8_t* source)
{
    uint16_t pid = ((source[1] & 0x1F) << 8) | source[2];
    if (stopped_pids[pid])
    {
        return;
    }
    uint8_t packet[TS_PACKET_SIZE];
    memcpy(packet, source, TS_PACKET_SIZE);
    // Counters are renumbered so that the loop point is not a discontinuity.
    if (packet[3] & 0x10)
    {
        counters[pid] = (counters[pid] + 1) & 0x0F;
        packet[3] = (packet[3] & 0xF0) | counters[pid];
    }
    if (loop_shift != 0)
    {
        shift_time_stamps(packet, loop_shift);
    }
    // Another stream brings another clock: tell decoders, as a splice would.
    bool has_pcr = (packet[3] & 0x20) && packet[4] > 0 && (packet[5] & 0x10);
    if (has_pcr && pcr_jumped[pid])
    {
        packet[5] |= 0x80;
        pcr_jumped[pid] = false;
    }
    if (corrupt_percent > 0)
    {
        corrupt(packet);
    }
    bool dvr_done = false;
    for (DemuxFilter* filter : filters)
    {
        if (filter->wants(pid))
        {
            filter->on_packet(packet, dvr, dvr_done);
        }
    }
}

// Spreads the share evenly; every other damaged packet gets a wrong
// continuity counter, the others a flipped payload byte (a CRC error). Each
// is marked with the transport error indicator, as a demodulator whose
// Reed-Solomon decoder gave up marks it, and counted in the frontend's
// uncorrected blocks and bit errors.
void AdapterDevice::corrupt(uint8_t* packet)
{
    corrupt_share += corrupt_percent;
    if (corrupt_share < 100)
    {
        return;
    }
    corrupt_share -= 100;
    uint8_t before[TS_PACKET_SIZE];
    memcpy(before, packet, TS_PACKET_SIZE);
    packet[1] |= 0x80;
    if (corrupt_counter_next)
    {
        packet[3] = (packet[3] & 0xF0) | ((packet[3] + 5) & 0x0F);
    }
    else
    {
        packet[15] ^= 0xFF;  // inside the first section of a PSI packet
    }
    corrupt_counter_next = !corrupt_counter_next;
    uint32_t bits = 0;
    for (size_t i = 0; i < TS_PACKET_SIZE; i++)
    {
        bits += __builtin_popcount(before[i] ^ packet[i]);
    }
    frontend.count_errors(1, bits);
}
