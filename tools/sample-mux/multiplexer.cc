#include "tools/sample-mux/multiplexer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace
{

const double CLOCK = 27e6;
const double SPREAD = 0.9;
// Elementary streams end this long before the loop does, so their last PES gets out whole.
const double END_MARGIN = 0.25;

uint16_t get_pid_at(const Bytes& stream, size_t index)
{
    const uint8_t* p = &stream[index * PACKET_SIZE];
    return (uint16_t)((p[1] & 0x1F) << 8 | p[2]);
}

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
    pcr_intervals[pid] = (int64_t)(interval * CLOCK);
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
        pending[pid].emplace_back(due, p);
    } while (offset < section.size());
}

Packet Multiplexer::make_pcr_packet(uint16_t pid) const
{
    Packet p;
    p.fill(0xFF);
    p[0] = 0x47;
    p[1] = (uint8_t)(pid >> 8);
    p[2] = (uint8_t)pid;
    // Adaptation field only: the counter repeats the PID's last one, as it must without payload.
    p[3] = (uint8_t)(0x20 | last_counter[pid]);
    p[4] = 183;
    p[5] = 0x10;  // PCR flag
    return p;
}

void Multiplexer::note_sent(const Packet& packet, int64_t now)
{
    uint16_t pid = get_pid(packet);
    if (packet[3] & 0x10)
        last_counter[pid] = packet[3] & 0x0F;
    if (get_pcr(packet) >= 0)
        last_pcr[pid] = now;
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
            // A cycle's sections share its first 90%, so the last is out well before the next cycle (or the seam).
            if (c.index == 0)
                c.cycle_start += c.interval;
            c.next = c.cycle_start + c.phase + (double)c.index * SPREAD * c.interval / (double)c.sections.size();
        }
}

int Multiplexer::earliest_pending() const
{
    int pid = -1;
    int64_t due = std::numeric_limits<int64_t>::max();
    for (const auto& [p, queue] : pending)
        if (!queue.empty() && queue.front().first < due)
        {
            due = queue.front().first;
            pid = p;
        }
    return pid;
}

Packet Multiplexer::take_next(int64_t now, size_t& es_index)
{
    int pid = earliest_pending();
    int64_t table_due = pid < 0 ? std::numeric_limits<int64_t>::max() : pending[(uint16_t)pid].front().first;
    bool es_due = es_index < elementary.size() && elementary[es_index].time <= now;
    if (es_due && elementary[es_index].time <= table_due)
    {
        max_delay = std::max(max_delay, (double)(now - elementary[es_index].time) / CLOCK);
        return elementary[es_index++].bytes;
    }
    if (table_due <= now)
    {
        Packet p = pending[(uint16_t)pid].front().second;
        pending[(uint16_t)pid].pop_front();
        return p;
    }
    return null_packet();
}

// Each PID's packets end with the last PES that starts before `cutoff`: a
// PES cut by the loop would show as a damaged picture once per loop.
void Multiplexer::trim_elementary(int64_t cutoff)
{
    std::set<uint16_t> ended;
    std::vector<TimedPacket> kept;
    for (const TimedPacket& p : elementary)
    {
        uint16_t pid = get_pid(p.bytes);
        if (!ended.count(pid) && (p.bytes[1] & 0x40) && p.time >= cutoff)
            ended.insert(pid);
        if (!ended.count(pid))
            kept.push_back(p);
    }
    elementary.swap(kept);
}

// A section cut off by the end of the stream would run into the first one
// after the seam: its packets already sent become null packets.
void Multiplexer::drop_unfinished_sections(Bytes& out)
{
    for (auto& [pid, slots] : section_slots)
    {
        auto queue = pending.find(pid);
        if (queue == pending.end() || queue->second.empty() || (queue->second.front().second[1] & 0x40))
            continue;
        Packet null = null_packet();
        for (size_t slot : slots)
            std::copy(null.begin(), null.end(), out.begin() + (std::ptrdiff_t)(slot * PACKET_SIZE));
    }
}

// The file loops: where a table PID's packet count is not a multiple of 16,
// null packets become stuffing-only packets of that PID (only between two
// of its sections) and its counters are numbered afresh from 0, so the
// counter runs on across the seam and receivers keep what they have
// collected of a table.
void Multiplexer::pad_table_counters(Bytes& out)
{
    const size_t packets = out.size() / PACKET_SIZE;
    std::set<uint16_t> pids;
    for (const Carousel& c : carousels)
        pids.insert(c.pid);
    for (uint16_t pid : pids)
    {
        size_t count = 0;
        for (size_t i = 0; i < packets; i++)
            count += get_pid_at(out, i) == pid;
        size_t need = (16 - count % 16) % 16;
        // From the end backwards: a null slot is safe when the PID's next packet starts a section.
        bool safe = true;
        for (size_t i = packets; i-- > 0 && need > 0;)
        {
            uint8_t* p = &out[i * PACKET_SIZE];
            if (get_pid_at(out, i) == pid)
                safe = (p[1] & 0x40) != 0;
            else if (safe && get_pid_at(out, i) == 0x1FFF)
            {
                std::fill(p, p + PACKET_SIZE, 0xFF);
                p[0] = 0x47;
                p[1] = (uint8_t)(pid >> 8);
                p[2] = (uint8_t)pid;
                p[3] = 0x10;
                need--;
            }
        }
        if (need > 0)
            throw std::runtime_error("no room to pad the continuity counter of a table PID");
        uint8_t counter = 0;
        for (size_t i = 0; i < packets; i++)
            if (get_pid_at(out, i) == pid)
            {
                uint8_t* p = &out[i * PACKET_SIZE];
                p[3] = (uint8_t)((p[3] & 0xF0) | (counter++ & 0x0F));
            }
    }
}

Bytes Multiplexer::run(double seconds)
{
    std::stable_sort(elementary.begin(), elementary.end(),
        [](const TimedPacket& a, const TimedPacket& b) { return a.time < b.time; });
    start = elementary.empty() ? (int64_t)CLOCK : elementary.front().time;
    trim_elementary(start + (int64_t)((seconds - END_MARGIN) * CLOCK));
    const double slot_seconds = PACKET_SIZE * 8.0 / (double)bit_rate;
    // The file loops: a whole number of cycles per loop keeps the gap at the seam no longer than the others.
    // The offset is a phase within one section's share of the cycle, so every section of a cycle fits the loop.
    for (Carousel& c : carousels)
    {
        c.interval = seconds / std::ceil(seconds / c.interval - 1e-9);
        c.phase = std::fmod(c.next, SPREAD * c.interval / (double)std::max<size_t>(1, c.sections.size()));
        c.next = c.phase;
    }
    const size_t slots = (size_t)std::ceil(seconds / slot_seconds);
    for (const Carousel& c : carousels)
        section_slots[c.pid];
    Bytes out;
    out.reserve(slots * PACKET_SIZE);
    size_t es_index = 0;
    for (size_t slot = 0; slot < slots; slot++)
    {
        double now_seconds = (double)slot * slot_seconds;
        int64_t now = start + (int64_t)(now_seconds * CLOCK);
        queue_due_tables(now_seconds);
        Packet p = take_next(now, es_index);
        for (auto& [pid, interval] : pcr_intervals)
        {
            auto last = last_pcr.find(pid);
            if (last == last_pcr.end() || now - last->second >= interval)
            {
                // The clock goes first; the packet taken waits for the next slot.
                if (get_pid(p) != 0x1FFF)
                    pending[get_pid(p)].emplace_front(std::numeric_limits<int64_t>::min(), p);
                p = make_pcr_packet(pid);
                break;
            }
        }
        if (get_pcr(p) >= 0)
            set_pcr(p, now);
        note_sent(p, now);
        if (section_slots.count(get_pid(p)))
        {
            std::vector<size_t>& slots = section_slots[get_pid(p)];
            if (p[1] & 0x40)
                slots.clear();
            slots.push_back(slot);
        }
        out.insert(out.end(), p.begin(), p.end());
    }
    drop_unfinished_sections(out);
    pad_table_counters(out);
    return out;
}
