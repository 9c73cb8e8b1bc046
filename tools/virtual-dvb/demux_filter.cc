#include "demux_filter.h"

#include "mpeg_crc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <glib.h>
#include <poll.h>

namespace
{

// A client may put any number into an enum field of its request; read as the
// kernel's int, since an enumeration cannot hold values beyond its range.
template <typename Enum>
unsigned int raw_value(const Enum& field)
{
    unsigned int value = 0;
    static_assert(sizeof value == sizeof field, "the kernel's enums are ints");
    memcpy(&value, &field, sizeof value);
    return value;
}

}

DemuxFilter::DemuxFilter() : buffer(DEFAULT_BUFFER_SIZE)
{
}

int DemuxFilter::ioctl(unsigned int command, uintptr_t arg, const void* in, void* out, int64_t now)
{
    switch (command)
    {
    case DMX_SET_FILTER:
        return set_filter(*static_cast<const dmx_sct_filter_params*>(in), now);
    case DMX_SET_PES_FILTER:
        return set_pes_filter(*static_cast<const dmx_pes_filter_params*>(in), now);
    case DMX_START:
        return start(now);
    case DMX_STOP:
        stop();
        return 0;
    case DMX_SET_BUFFER_SIZE:
        if (state == State::GO)
        {
            return -EBUSY;
        }
        buffer.resize(arg);
        allocated = false;
        return 0;
    case DMX_ADD_PID:
        return add_pid(*static_cast<const uint16_t*>(in));
    case DMX_REMOVE_PID:
        return remove_pid(*static_cast<const uint16_t*>(in));
    case DMX_GET_STC:
        return -EINVAL;
    case DMX_GET_PES_PIDS:
        memset(out, 0xFF, sizeof(uint16_t) * 5);
        return 0;
    default:
        return -ENOTTY;
    }
}

int DemuxFilter::set_filter(const dmx_sct_filter_params& params, int64_t now)
{
    stop();
    type = Type::SECTION;
    pids.assign(1, params.pid);
    flags = params.flags;
    timeout_ms = params.timeout;
    memset(value, 0, sizeof value);
    memset(mask_and_mode, 0, sizeof mask_and_mode);
    memset(mask_and_not_mode, 0, sizeof mask_and_not_mode);
    do_not_equal = false;
    for (int i = 0; i < DMX_FILTER_SIZE; i++)
    {
        int position = i == 0 ? 0 : i + 2;  // skip the two length bytes
        // dmxdev inverts the mode: a 0 bit asks for equality.
        uint8_t mode = params.filter.mode[i] ^ 0xFF;
        value[position] = params.filter.filter[i];
        mask_and_mode[position] = params.filter.mask[i] & mode;
        mask_and_not_mode[position] = params.filter.mask[i] & ~mode;
        do_not_equal = do_not_equal || mask_and_not_mode[position] != 0;
    }
    state = State::SET;
    return (flags & DMX_IMMEDIATE_START) ? start(now) : 0;
}

int DemuxFilter::set_pes_filter(const dmx_pes_filter_params& params, int64_t now)
{
    stop();
    if (params.pid > ALL_PIDS || raw_value(params.output) > DMX_OUT_TSDEMUX_TAP
        || raw_value(params.input) > DMX_IN_DVR || raw_value(params.pes_type) > DMX_PES_OTHER)
    {
        // dmxdev resets the filter before it checks: no old setting survives.
        state = State::ALLOCATED;
        type = Type::NONE;
        pids.clear();
        return -EINVAL;
    }
    type = Type::PES;
    pids.assign(1, params.pid);
    output = params.output;
    flags = params.flags;
    timeout_ms = 0;
    state = State::SET;
    return (flags & DMX_IMMEDIATE_START) ? start(now) : 0;
}

int DemuxFilter::start(int64_t now)
{
    // The demux refuses a section feed beyond the 13-bit PIDs.
    if (state == State::ALLOCATED || (type == Type::SECTION && pids[0] > 0x1FFF))
    {
        return -EINVAL;
    }
    stop();
    buffer.flush();
    allocated = true;
    todo = 0;
    assembler.reset();
    timeout_at = (type == Type::SECTION && timeout_ms > 0) ? now + (int64_t)timeout_ms * 1000 : 0;
    state = State::GO;
    return 0;
}

// As dmxdev's filter stop: what was buffered goes too.
void DemuxFilter::stop()
{
    if (state >= State::GO)
    {
        state = State::SET;
    }
    timeout_at = 0;
    buffer.flush();
    todo = 0;
}

// As dmxdev: PES filters only, once set; several PIDs only for a filter
// that delivers to its own descriptor (DMX_OUT_TSDEMUX_TAP), any other
// takes a PID only after its last one was removed.
int DemuxFilter::add_pid(uint16_t added)
{
    if (type != Type::PES || state < State::SET || added > ALL_PIDS
        || (output != DMX_OUT_TSDEMUX_TAP && !pids.empty()))
    {
        return -EINVAL;
    }
    pids.push_back(added);
    return 0;
}

int DemuxFilter::remove_pid(uint16_t removed)
{
    if (type != Type::PES || state < State::SET)
    {
        return -EINVAL;
    }
    pids.erase(std::remove(pids.begin(), pids.end(), removed), pids.end());
    return 0;
}

void DemuxFilter::update(int64_t now)
{
    if (timeout_at != 0 && now >= timeout_at && state == State::GO)
    {
        timeout_at = 0;
        buffer.error = -ETIMEDOUT;
        state = State::TIMEDOUT;
    }
}

void DemuxFilter::on_packet(const uint8_t* packet, RingBuffer& dvr, bool& dvr_done)
{
    if (type == Type::SECTION)
    {
        assembler.add_packet(packet, [this](const uint8_t* section, size_t length) { on_section(section, length); });
        return;
    }
    if (output == DMX_OUT_TS_TAP && dvr_done)
    {
        return;
    }
    dvr_done = dvr_done || output == DMX_OUT_TS_TAP;
    RingBuffer* target = output == DMX_OUT_TS_TAP ? &dvr : output == DMX_OUT_DECODER ? nullptr : &buffer;
    if (target == nullptr || target->error != 0)
    {
        return;  // the kernel drops data while an error waits for the reader
    }
    const uint8_t* data = packet;
    size_t length = 188;
    if (output == DMX_OUT_TAP)
    {
        size_t offset = 4 + ((packet[3] & 0x20) ? 1 + packet[4] : 0);
        if (!(packet[3] & 0x10) || offset >= 188)
        {
            return;
        }
        data += offset;
        length -= offset;
    }
    if (!target->write(data, length))
    {
        g_debug("%s overflow: %zu bytes buffered", output == DMX_OUT_TS_TAP ? "dvr0" : "demux0",
            target->available());
        target->error = -EOVERFLOW;
    }
}

bool DemuxFilter::matches(const uint8_t* section, size_t length) const
{
    bool differs = false;
    for (size_t i = 0; i < sizeof value; i++)
    {
        uint8_t difference = value[i] ^ (i < length ? section[i] : 0);
        if (mask_and_mode[i] & difference)
        {
            return false;
        }
        differs = differs || (mask_and_not_mode[i] & difference) != 0;
    }
    return !do_not_equal || differs;
}

void DemuxFilter::on_section(const uint8_t* section, size_t length)
{
    if (state != State::GO || !matches(section, length))
    {
        return;
    }
    // Only sections with the syntax indicator carry a CRC_32.
    if ((flags & DMX_CHECK_CRC) && (section[1] & 0x80) && mpeg_crc32(section, length) != 0)
    {
        return;
    }
    timeout_at = 0;
    if (buffer.error != 0)
    {
        return;
    }
    if (!buffer.write(section, length))
    {
        buffer.error = -EOVERFLOW;
    }
    if (flags & DMX_ONESHOT)
    {
        state = State::DONE;
    }
}

unsigned DemuxFilter::poll_events() const
{
    if (state < State::GO)
    {
        return 0;
    }
    unsigned events = 0;
    if (buffer.error != 0)
    {
        events |= POLLIN | POLLRDNORM | POLLPRI | POLLERR;
    }
    if (!buffer.empty())
    {
        events |= POLLIN | POLLRDNORM | POLLPRI;
    }
    return events;
}

bool DemuxFilter::can_complete_read(size_t count) const
{
    if (!allocated || buffer.error != 0)
    {
        return true;
    }
    size_t needed = count;
    if (type == Type::SECTION)
    {
        needed = todo <= 0 ? std::min<size_t>(3 + todo, count) : std::min<size_t>(count, todo);
    }
    return buffer.available() >= std::max<size_t>(needed, 1);
}

ssize_t DemuxFilter::read_buffer(uint8_t* out, size_t count)
{
    return buffer.read_or_error(out, count);
}

// The kernel's dvb_dmxdev_read_sec: first the three header bytes, then at
// most the rest of that section.
ssize_t DemuxFilter::read(uint8_t* out, size_t count)
{
    if (!allocated)
    {
        return 0;
    }
    if (type != Type::SECTION)
    {
        return read_buffer(out, count);
    }
    size_t done = 0;
    if (todo <= 0)
    {
        size_t header_count = std::min<size_t>(3 + todo, count);
        ssize_t result = read_buffer(out, header_count);
        if (result < 0)
        {
            todo = 0;
            return result;
        }
        memcpy(header - todo, out, result);
        done = result;
        count -= result;
        todo -= (int)result;
        if (todo > -3)
        {
            return done;
        }
        todo = ((header[1] << 8) | header[2]) & 0xFFF;
        if (count == 0)
        {
            return done;
        }
    }
    ssize_t result = read_buffer(out + done, std::min<size_t>(count, todo));
    if (result < 0)
    {
        todo = 0;  // the flush took the rest of the section
        return result;
    }
    todo -= (int)result;
    return done + result;
}
