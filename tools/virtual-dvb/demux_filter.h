#ifndef QUIVA_VIRTUAL_DVB_DEMUX_FILTER_H
#define QUIVA_VIRTUAL_DVB_DEMUX_FILTER_H

#include "ring_buffer.h"
#include "section_assembler.h"

#include <algorithm>
#include <cstdint>
#include <sys/ioctl.h>
#include <linux/dvb/dmx.h>
#include <sys/types.h>
#include <vector>

// One open of demux0: a section filter or a PES filter, with the kernel
// dmxdev's states, buffer, one-shot and time-out rules, and its read that
// never returns bytes of two sections at once.
class DemuxFilter
{
public:
    enum class State { ALLOCATED, SET, GO, DONE, TIMEDOUT };
    enum class Type { NONE, SECTION, PES };

    static const size_t DEFAULT_BUFFER_SIZE = 8192;  // the kernel's per-filter default
    static const uint16_t ALL_PIDS = 0x2000;

    DemuxFilter();

    // DMX_* ioctls; returns 0 or -errno.
    int ioctl(unsigned int command, uintptr_t arg, const void* in, void* out, int64_t now);

    bool wants(uint16_t packet_pid) const
    {
        return state == State::GO && std::any_of(pids.begin(), pids.end(),
            [packet_pid](uint16_t p) { return p == packet_pid || p == ALL_PIDS; });
    }
    bool taps_dvr() const { return state == State::GO && type == Type::PES && output == DMX_OUT_TS_TAP; }
    // dvr_done: an earlier filter already put this packet into dvr0, which
    // takes each packet once however many filters carry its PID.
    void on_packet(const uint8_t* packet, RingBuffer& dvr, bool& dvr_done);
    // The stream jumps (loop point, new stream): drop a partial section.
    void restart_sections() { assembler.reset(); }

    void update(int64_t now);
    int64_t get_deadline() const { return timeout_at; }

    unsigned poll_events() const;
    // Whether a blocking read of count bytes can finish now.
    bool can_complete_read(size_t count) const;
    bool is_section() const { return type == Type::SECTION; }
    // Non-blocking read semantics: bytes, -EWOULDBLOCK, or the pending error.
    ssize_t read(uint8_t* out, size_t count);

private:
    int set_filter(const dmx_sct_filter_params& params, int64_t now);
    int set_pes_filter(const dmx_pes_filter_params& params, int64_t now);
    int start(int64_t now);
    void stop();
    int add_pid(uint16_t added);
    int remove_pid(uint16_t removed);
    void on_section(const uint8_t* section, size_t length);
    bool matches(const uint8_t* section, size_t length) const;
    ssize_t read_buffer(uint8_t* out, size_t count);

    State state = State::ALLOCATED;
    Type type = Type::NONE;
    // A section filter has one PID; a PES filter one per DMX_ADD_PID.
    std::vector<uint16_t> pids;
    dmx_output output = DMX_OUT_DECODER;
    uint32_t flags = 0;
    uint32_t timeout_ms = 0;
    int64_t timeout_at = 0;
    // Compared positions are section bytes 0 and 3..17, as in the kernel.
    uint8_t value[18] = {};
    uint8_t mask_and_mode[18] = {};
    uint8_t mask_and_not_mode[18] = {};
    bool do_not_equal = false;
    SectionAssembler assembler;
    RingBuffer buffer;
    bool allocated = false;
    int todo = 0;
    uint8_t header[3] = {};
};

#endif
