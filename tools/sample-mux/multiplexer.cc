#include "tools/sample-mux/multiplexer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{

const double CLOCK = 27e6;

Packet null_packet()
{
    Packet p;
    p.fill(0xFF);
    p[0] = 0x47;
    p[1] = 0x1F;
    p[2] = 0xFF;
    p[3] = 0x10;
    return p;
}

}

Multiplexer::Multiplexer(uint64_t bit_rate) : bit_rate(bit_rate)
{
    if (bit_rate < 10000)
        throw std::invalid_argument("multiplex bit rate too low");
}

void Multiplexer::add_packets(const std::vector<TimedPacket>& packets)
{
    elementary.insert(elementary.end(), packets.begin(), packets.end());
}

void Multiplexer::add_table(uint16_t pid, const Sections& sections, double interval, double offset)
{
    if (!sections.empty())
        carousels.push_back({pid, nullptr, sections, interval, offset});
}

void Multiplexer::add_timed_table(uint16_t pid, TableMaker make, double interval, double offset)
{
    carousels.push_back({pid, std::move(make), {}, interval, offset});
}

void Multiplexer::add_pcr_pid(uint16_t pid, double interval)
{
    pcr_pids[pid] = interval;
}

void Multiplexer::queue_section(uint16_t pid, const Bytes& section, int64_t due)
{
    size_t offset = 0;
    do
    {
        Packet p;
        p.fill(0xFF);
        p[0] = 0x47;
        p[1] = (uint8_t)((offset == 0 ? 0x40 : 0) | pid >> 8);
        p[2] = (uint8_t)pid;
        p[3] = (uint8_t)(0x10 | (counters[pid]++ & 0x0F));
        size_t at = 4;
        if (offset == 0)
            p[at++] = 0;  // pointer_field
        size_t n = std::min(PACKET_SIZE - at, section.size() - offset);
        std::copy_n(section.begin() + offset, n, p.begin() + at);
        offset += n;
        pending.emplace(due, p);
    } while (offset < section.size());
}

void Multiplexer::queue_pcr(uint16_t pid, int64_t due)
{
    Packet p;
    p.fill(0xFF);
    p[0] = 0x47;
    p[1] = (uint8_t)(pid >> 8);
    p[2] = (uint8_t)pid;
    p[3] = 0x20;  // adaptation field only; the counter does not advance
    p[4] = 183;
    p[5] = 0x10;  // PCR flag
    pending.emplace(due, p);
}

void Multiplexer::queue_due_tables(double now)
{
    for (Carousel& c : carousels)
        while (c.next <= now)
        {
            if (c.index == 0 && c.make)
                c.sections = c.make(c.next);
            int64_t due = start + (int64_t)(c.next * CLOCK);
            queue_section(c.pid, c.sections[c.index], due);
            c.index = (c.index + 1) % c.sections.size();
            c.next += c.interval / (double)c.sections.size();
        }
}

Packet Multiplexer::take_next(int64_t now, size_t& es_index)
{
    bool es_due = es_index < elementary.size() && elementary[es_index].time <= now;
    bool table_due = !pending.empty() && pending.begin()->first <= now;
    if (es_due && (!table_due || elementary[es_index].time <= pending.begin()->first))
    {
        max_delay = std::max(max_delay, (double)(now - elementary[es_index].time) / CLOCK);
        return elementary[es_index++].bytes;
    }
    if (table_due)
    {
        Packet p = pending.begin()->second;
        pending.erase(pending.begin());
        return p;
    }
    return null_packet();
}

Bytes Multiplexer::run(double seconds)
{
    std::stable_sort(elementary.begin(), elementary.end(),
        [](const TimedPacket& a, const TimedPacket& b) { return a.time < b.time; });
    start = elementary.empty() ? (int64_t)CLOCK : elementary.front().time;
    const double slot_seconds = PACKET_SIZE * 8.0 / (double)bit_rate;
    const size_t slots = (size_t)std::ceil(seconds / slot_seconds);
    std::map<uint16_t, double> pcr_next;
    for (auto& [pid, interval] : pcr_pids)
        pcr_next[pid] = 0;
    Bytes out;
    out.reserve(slots * PACKET_SIZE);
    size_t es_index = 0;
    for (size_t slot = 0; slot < slots; slot++)
    {
        double now_seconds = (double)slot * slot_seconds;
        int64_t now = start + (int64_t)(now_seconds * CLOCK);
        queue_due_tables(now_seconds);
        for (auto& [pid, next] : pcr_next)
            if (next <= now_seconds)
            {
                queue_pcr(pid, start + (int64_t)(next * CLOCK));
                next += pcr_pids[pid];
            }
        Packet p = take_next(now, es_index);
        if (get_pcr(p) >= 0)
            set_pcr(p, now);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}
