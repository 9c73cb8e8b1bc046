#ifndef QUIVA_SAMPLE_MUX_MULTIPLEXER_H
#define QUIVA_SAMPLE_MUX_MULTIPLEXER_H

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "tools/sample-mux/bytes.h"
#include "tools/sample-mux/timed_packets.h"

// Interleaves elementary-stream packets with table carousels into a
// constant-rate transport stream, null packets filling what is left. Each
// 188-byte slot takes the earliest packet already due; every PCR is
// rewritten to the slot's own time, so the clock is exact at the output
// rate and never behind the PTS ffmpeg wrote.
class Multiplexer
{
public:
    using TableMaker = std::function<Sections(double seconds)>;

    explicit Multiplexer(uint64_t bit_rate);

    void add_packets(const std::vector<TimedPacket>& packets);
    // The sections go out once per interval, spread evenly over it, from `offset` seconds.
    void add_table(uint16_t pid, const Sections& sections, double interval, double offset = 0);
    // For tables that carry the time (TDT, TOT, STT): made afresh at each emission.
    void add_timed_table(uint16_t pid, TableMaker make, double interval, double offset = 0);
    // Keeps a PCR on the PID at least every `interval` seconds: where its own
    // packets carry none in time (or it is a clock-only PID), an
    // adaptation-only packet with a PCR goes out in the next slot.
    void add_pcr_pid(uint16_t pid, double interval);

    // The stream, `seconds` long; elementary packets due later are left out.
    Bytes run(double seconds);
    // The most an elementary packet waited behind its due time, in seconds.
    double get_max_delay() const { return max_delay; }
    uint64_t get_bit_rate() const { return bit_rate; }

private:
    struct Carousel
    {
        uint16_t pid;
        TableMaker make;
        Sections sections;
        double interval;
        double next;  // seconds
        size_t index = 0;
        double cycle_start = 0;
        double phase = 0;
    };

    void queue_due_tables(double now);
    void queue_section(uint16_t pid, const Bytes& section, int64_t due);
    Packet make_pcr_packet(uint16_t pid) const;
    Packet take_next(int64_t now, size_t& es_index);
    // The PID whose first pending packet is due earliest, or -1.
    int earliest_pending() const;
    void note_sent(const Packet& packet, int64_t now);
    void pad_table_counters(Bytes& out);
    void drop_unfinished_sections(Bytes& out);
    void trim_elementary(int64_t cutoff);

    uint64_t bit_rate;
    int64_t start = -1;  // 27 MHz ticks of the first slot
    std::vector<TimedPacket> elementary;
    std::vector<Carousel> carousels;
    std::map<uint16_t, int64_t> pcr_intervals;  // pid -> 27 MHz ticks
    std::map<uint16_t, int64_t> last_pcr;       // pid -> slot time of its last PCR
    std::map<uint16_t, std::vector<size_t>> section_slots;  // table pid -> slots of its latest section
    // Table and displaced packets per PID, in order: sections on one PID never interleave.
    std::map<uint16_t, std::deque<std::pair<int64_t, Packet>>> pending;
    uint8_t counters[8192] = {};       // next counter of our own table packets
    uint8_t last_counter[8192] = {};   // counter of the last packet sent on each PID
    double max_delay = 0;
};

#endif
