/*
 * Feeds short packet sequences to a fresh ContinuityCheck per case and compares its two error
 * counts. build turns a table entry into real packet bytes by changing the header of an ordinary
 * payload packet.
 */
#include <vector>
#include <gtest/gtest.h>

#include "streaming/continuity_check.h"
#include "tests/streaming/ts_check.h"

namespace {

struct Packet
{
    int pid;
    int counter;
    enum Kind { PAYLOAD, ADAPTATION_ONLY, DISCONTINUITY, TRANSPORT_ERROR } kind;
};

std::vector<uint8_t> build(const Packet& p)
{
    std::vector<uint8_t> packet = make_packet(p.pid, p.counter, 0x55);
    switch (p.kind)
    {
    case Packet::ADAPTATION_ONLY:
        // 0x20 means adaptation field only. Its length of 183 fills the packet: 4 header bytes, 1
        // length byte and 183 more make 188.
        packet[3] = 0x20 | (p.counter & 0x0F);
        packet[4] = 183;
        packet[5] = 0x00;
        break;
    case Packet::DISCONTINUITY:
        // 0x30 means adaptation field and payload; the field holds just its flags byte, where 0x80
        // signals the discontinuity.
        packet[3] = 0x30 | (p.counter & 0x0F);
        packet[4] = 1;
        packet[5] = 0x80;
        break;
    case Packet::TRANSPORT_ERROR:
        // The top bit of this byte is the transport error indicator.
        packet[1] |= 0x80;
        break;
    default:
        break;
    }
    return packet;
}

}

TEST(ContinuityCheck, CountsBreaksAndDamagedPacketsPerPid)
{
    struct Case
    {
        const char* name;
        std::vector<Packet> packets;
        size_t continuity_errors;
        size_t transport_errors;
    };
    const Packet::Kind P = Packet::PAYLOAD;
    // In 1, 2, 4, 5 only the step from 2 to 4 is a break. The damaged packet's counter is not
    // used, so 1 to 3 counts as a break as well.
    const Case cases[] = {
        {"counting up through the wrap", {{0x100, 14, P}, {0x100, 15, P}, {0x100, 0, P}, {0x100, 1, P}}, 0, 0},
        {"a lost packet", {{0x100, 1, P}, {0x100, 2, P}, {0x100, 4, P}, {0x100, 5, P}}, 1, 0},
        {"one repeat is allowed", {{0x100, 1, P}, {0x100, 2, P}, {0x100, 2, P}, {0x100, 3, P}}, 0, 0},
        {"a signalled discontinuity", {{0x100, 1, P}, {0x100, 9, Packet::DISCONTINUITY}, {0x100, 10, P}}, 0, 0},
        {"no payload, no step", {{0x100, 1, P}, {0x100, 1, Packet::ADAPTATION_ONLY}, {0x100, 2, P}}, 0, 0},
        {"each PID counts on its own", {{0x100, 1, P}, {0x200, 7, P}, {0x100, 2, P}, {0x200, 8, P}}, 0, 0},
        {"a damaged packet is counted and its data missed",
         {{0x100, 1, P}, {0x100, 2, Packet::TRANSPORT_ERROR}, {0x100, 3, P}}, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ContinuityCheck check;
        for (const Packet& packet : c.packets)
        {
            // The packet is a temporary that lives only until this call returns.
            check.check(build(packet).data());
        }
        EXPECT_EQ(c.continuity_errors, check.get_continuity_errors());
        EXPECT_EQ(c.transport_errors, check.get_transport_errors());
    }
}
