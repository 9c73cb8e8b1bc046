// libFuzzer targets for what the streaming side does with packets and
// sections as they come off the air, chosen at compile time: the section
// assembler with the continuity check, the PMT watch that routes a
// service's PMT packets into its stream model, and the demuxer's section
// read. Exception is the expected answer to bad input; anything else is a
// finding.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/exception.h"
#include "dvb/buffer.h"
#include "dvb/crc32.h"
#include "dvb/demuxer.h"
#include "streaming/continuity_check.h"
#include "streaming/mpeg_stream.h"
#include "streaming/section_assembler.h"

namespace
{

// The input cut into transport packets, the last one padded with stuffing.
[[maybe_unused]] std::vector<std::vector<uint8_t>> cut_packets(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> packets;
    for (size_t offset = 0; offset < size; offset += TS_PACKET_SIZE)
    {
        const size_t count = std::min(size - offset, static_cast<size_t>(TS_PACKET_SIZE));
        std::vector<uint8_t> packet(TS_PACKET_SIZE, 0xFF);
        memcpy(packet.data(), data + offset, count);
        packets.push_back(packet);
    }
    return packets;
}

// Every section the assembler hands on is whole: its length field and its
// size agree.
[[maybe_unused]] void check_section(const std::vector<uint8_t>& section)
{
    if (section.size() < 3 || section.size() != static_cast<size_t>(((section[1] & 0x0F) << 8 | section[2]) + 3))
    {
        __builtin_trap();
    }
}

#if defined(QUIVA_FUZZ_demuxer_section)
// A pipe stands in for the demux device: what the input holds is what the
// reads find.
class FuzzPipe
{
public:
    FuzzPipe()
    {
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        {
            __builtin_trap();
        }
        demuxer = new Demuxer("/proc/self/fd/" + std::to_string(fds[0]));
    }
    void fill(const uint8_t* data, size_t size)
    {
        drain();
        if (size > 0 && write(fds[1], data, size) < 0)
        {
            __builtin_trap();
        }
    }
    void drain()
    {
        uint8_t rest[4096];
        while (read(fds[0], rest, sizeof(rest)) > 0)
        {
        }
    }
    Demuxer& get() { return *demuxer; }

private:
    int fds[2];
    Demuxer* demuxer; // for the life of the process
};
#endif

void run(const uint8_t* data, size_t size)
{
#if defined(QUIVA_FUZZ_section_assembler)
    ContinuityCheck health;
    SectionAssembler assembler;
    size_t sections = 0;
    for (const std::vector<uint8_t>& packet : cut_packets(data, size))
    {
        health.check(packet.data());
        assembler.add(packet.data(), [&sections](const std::vector<uint8_t>& section) {
            check_section(section);
            sections++;
        });
    }
    if (health.get_continuity_errors() > size / TS_PACKET_SIZE + 1 || sections > size)
    {
        __builtin_trap();
    }
#elif defined(QUIVA_FUZZ_pmt_packets)
    // The packets of the watched PMT PID go through the assembler; each whole
    // section gets a correct CRC, so the stream model sees every PMT the
    // packets spell, and its PID list answers the routing of the packets.
    MpegStream stream;
    SectionAssembler assembler;
    for (const std::vector<uint8_t>& packet : cut_packets(data, size))
    {
        assembler.add(packet.data(), [&stream](const std::vector<uint8_t>& whole) {
            check_section(whole);
            if (whole.size() < 16 || whole[0] != 0x02)
            {
                return;
            }
            Buffer pmt;
            pmt.set_length(static_cast<int>(whole.size()));
            memcpy(pmt.get_buffer(), whole.data(), whole.size());
            const uint32_t crc = crc32(pmt.get_buffer(), whole.size() - 4);
            for (int i = 0; i < 4; i++)
            {
                pmt.get_buffer()[whole.size() - 4 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
            }
            try
            {
                stream.change_pmt(pmt);
            }
            catch (const Exception&)
            {
                // The old streams stay; the watch goes on with them.
            }
        });
        const int pid = ((packet[1] << 8) | packet[2]) & 0x1FFF;
        (void)stream.contains_pid(pid);
    }
    for (const ServicePid& entry : stream.get_pids())
    {
        if (entry.pid < 0 || entry.pid > 0x1FFF || !stream.contains_pid(entry.pid))
        {
            __builtin_trap();
        }
    }
    uint8_t pat[TS_PACKET_SIZE];
    stream.build_pat(pat);
    std::vector<uint8_t> pmt_packets;
    stream.build_pmt(pmt_packets);
    if (pmt_packets.size() % TS_PACKET_SIZE != 0)
    {
        __builtin_trap();
    }
#elif defined(QUIVA_FUZZ_demuxer_section)
    static FuzzPipe pipe;
    // A pipe holds 64 KiB; more would block the write.
    pipe.fill(data, std::min(size, static_cast<size_t>(60000)));
    Buffer buffer;
    for (int i = 0; i < 64; i++)
    {
        try
        {
            pipe.get().read_section(buffer, 0);
        }
        catch (const Exception&)
        {
            break;
        }
        if (buffer.crc32() != 0)
        {
            __builtin_trap();
        }
    }
#endif
}

}

#include "tools/fuzz/fuzz_entry.h"
