/*
 * Measures how long a transport stream plays by reading only its two ends. read_recording_duration
 * opens the file, takes its size once, and asks find_file_pcr for a clock value from the start and
 * then from the end. Each search reads a stretch, aligns it with find_packet_start and lets
 * find_pcr go through the packets. The PID found at the start is passed on to the search at the
 * end, so that both values come from the same clock.
 */
#include "managers/recording_duration.h"

#include "core/i18n.h"
#include "dvb/buffer.h"
#include "dvb/file_descriptor.h"
#include "dvb/section_cursor.h"

#include <cerrno>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const unsigned int packet_size = 188;
const uint8_t sync_byte = 0x47;
// A stretch long enough for a few references at any broadcast rate
// (at most 100 ms apart), grown up to the longest before giving up.
const off_t first_stretch = 64 * 1024;
const off_t longest_stretch = 2 * 1024 * 1024;
// The base has 33 bits, so a recording that crosses the wrap ends on a smaller value than it
// started with. Adding this before the subtraction keeps the unsigned difference right: first
// 8589844592 and last 180000 give 270000 ticks, which is 3000 ms.
const uint64_t pcr_wrap = 1ULL << 33;

// The PCR base of one packet, when it carries one.
bool read_packet_pcr(const Buffer& buffer, unsigned int offset, int& pid, uint64_t& pcr)
{
    SectionCursor packet(buffer, offset, offset + packet_size);
    if (packet.get_byte(0) != sync_byte)
    {
        return false;
    }
    pid = static_cast<int>(packet.get_bits(1, 3, 13));
    const unsigned int adaptation_field_control = packet.get_bits(3, 2, 2);
    if ((adaptation_field_control & 0x2) == 0)
    {
        return false;
    }
    packet.advance(4, "transport packet header");
    const unsigned int adaptation_length = packet.get_byte(0);
    packet.advance(1, "adaptation_field_length");
    // The flags byte and the six bytes of the PCR need a length of at least 7; a length beyond the
    // packet is refused before take() uses it.
    if (adaptation_length < 7 || adaptation_length > packet.get_remaining())
    {
        return false;
    }
    SectionCursor adaptation = packet.take(adaptation_length, "adaptation_field_length");
    if (adaptation.get_bits(0, 3, 1) == 0)
    {
        return false;
    }
    // The 33 bits do not fit one 32-bit read: the upper 32 come from bytes 1 to 4, the lowest from
    // the top bit of byte 5.
    pcr = (static_cast<uint64_t>(adaptation.get_bits(1, 0, 32)) << 1) | adaptation.get_bits(5, 0, 1);
    return true;
}

bool read_stretch(int fd, off_t offset, off_t length, Buffer& buffer)
{
    buffer.set_length(static_cast<int>(length));
    const ssize_t count = pread(fd, buffer.get_buffer(), length, offset);
    if (count < 0)
    {
        return false;
    }
    // pread may return less than asked for, so the buffer shrinks to what was read and no stale
    // bytes are searched.
    buffer.set_length(static_cast<int>(count));
    return true;
}

// The reference at one end of the file, reading ever longer stretches.
bool find_file_pcr(int fd, off_t file_size, bool from_end, int& pid, uint64_t& pcr)
{
    Buffer buffer;
    for (off_t length = first_stretch; ; length *= 2)
    {
        const off_t stretch = length < file_size ? length : file_size;
        if (!read_stretch(fd, from_end ? file_size - stretch : 0, stretch, buffer))
        {
            return false;
        }
        // A stretch counted back from the end can begin in the middle of a packet, so the
        // alignment is found anew for each one.
        const int start = find_packet_start(buffer);
        if (start >= 0 && find_pcr(buffer, start, from_end, pid, pcr))
        {
            return true;
        }
        // Once the stretch covers the whole file, a longer one would only read the same bytes
        // again.
        if (stretch == file_size || length >= longest_stretch)
        {
            return false;
        }
    }
}

}

int find_packet_start(const Buffer& buffer)
{
    const unsigned int length = buffer.get_length();
    for (unsigned int offset = 0; offset < packet_size && offset + packet_size <= length; offset++)
    {
        unsigned int checked = 0;
        for (unsigned int at = offset; at < length && checked < 3; at += packet_size, checked++)
        {
            if (buffer[at] != sync_byte)
            {
                break;
            }
        }
        // Two sync bytes are enough only when the run reached the end of the buffer: 376 bytes
        // hold two packets and pass at offset 0, while a mismatch at the third place does not.
        if (checked == 3 || (checked >= 2 && offset + checked * packet_size >= length))
        {
            return static_cast<int>(offset);
        }
    }
    return -1;
}

bool find_pcr(const Buffer& buffer, unsigned int packet_start, bool from_end, int& pcr_pid, uint64_t& pcr)
{
    const unsigned int length = buffer.get_length();
    if (packet_start + packet_size > length)
    {
        return false;
    }
    const unsigned int packets = (length - packet_start) / packet_size;
    for (unsigned int i = 0; i < packets; i++)
    {
        const unsigned int index = from_end ? packets - 1 - i : i;
        // Kept apart from the caller's values, because read_packet_pcr sets the PID even for a
        // packet without a clock.
        int pid = -1;
        uint64_t value = 0;
        if (read_packet_pcr(buffer, packet_start + index * packet_size, pid, value) &&
            (pcr_pid == -1 || pid == pcr_pid))
        {
            pcr_pid = pid;
            pcr = value;
            return true;
        }
    }
    return false;
}

bool read_recording_duration(const std::string& path, int64_t& duration_ms, Glib::ustring& reason)
{
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.is_open())
    {
        reason = g_strerror(errno);
        return false;
    }
    struct stat status;
    int pid = -1;
    uint64_t first = 0;
    uint64_t last = 0;
    const bool found = fstat(file.get(), &status) == 0 && status.st_size >= static_cast<off_t>(packet_size) &&
                       find_file_pcr(file.get(), status.st_size, false, pid, first) &&
                       find_file_pcr(file.get(), status.st_size, true, pid, last);
    if (!found)
    {
        reason = _("Not a transport stream with a programme clock");
        return false;
    }
    // The clock wraps every 26.5 hours; a recording is shorter than that.
    duration_ms = static_cast<int64_t>(((last + pcr_wrap - first) % pcr_wrap) / 90);
    return true;
}
