#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "streaming/section_assembler.h"
#include "tests/support/transport_stream_builder.h"

namespace {

const uint16_t PID = 0x100;

std::vector<Bytes> split_packets(const Bytes& ts)
{
    std::vector<Bytes> packets;
    for (size_t offset = 0; offset + 188 <= ts.size(); offset += 188)
    {
        packets.emplace_back(ts.begin() + offset, ts.begin() + offset + 188);
    }
    return packets;
}

std::vector<Bytes> assemble(const std::vector<Bytes>& packets)
{
    SectionAssembler assembler;
    std::vector<Bytes> sections;
    for (const Bytes& packet : packets)
    {
        assembler.add(packet.data(), [&](const std::vector<uint8_t>& section) { sections.push_back(section); });
    }
    return sections;
}

}

TEST(SectionAssembler, SectionsComeBackWholeAndDamageCostsOnlyItsOwnSection)
{
    const Bytes small = make_section(0x02, 1, 0, {0xE1, 0x00, 0xF0, 0x00});
    const Bytes big = make_section(0x02, 2, 0, Bytes(400, 0x33));
    const Bytes other = make_section(0x02, 3, 5, {0xE2, 0x00, 0xF0, 0x00});
    // 0xFFF: longer than any section may be.
    Bytes too_long = small;
    too_long[1] |= 0x0F;
    too_long[2] = 0xFF;

    struct Case
    {
        const char* name;
        Bytes stream;
        std::function<void(std::vector<Bytes>&)> damage;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        {"a section per packet", TransportStreamBuilder().add_section(PID, small).add_section(PID, other).get_bytes(),
         nullptr, {small, other}},
        {"several in a packet and across packets",
         TransportStreamBuilder().add_packed_sections(PID, {small, big, other, small}).get_bytes(), nullptr,
         {small, big, other, small}},
        {"a lost packet drops the section it cut",
         TransportStreamBuilder().add_packed_sections(PID, {big, other}).add_section(PID, small).get_bytes(),
         [](std::vector<Bytes>& packets) { packets.erase(packets.begin() + 1); }, {other, small}},
        {"a packet flagged damaged drops its section",
         TransportStreamBuilder().add_section(PID, big).add_section(PID, other).get_bytes(),
         [](std::vector<Bytes>& packets) { packets[1][1] |= 0x80; }, {other}},
        {"a repeated packet adds nothing",
         TransportStreamBuilder().add_section(PID, big).add_section(PID, other).get_bytes(),
         [](std::vector<Bytes>& packets) { packets.insert(packets.begin() + 1, packets[1]); }, {big, other}},
        {"joining in the middle of a section waits for the next start",
         TransportStreamBuilder().add_section(PID, big).add_section(PID, other).get_bytes(),
         [](std::vector<Bytes>& packets) { packets.erase(packets.begin()); }, {other}},
        {"an impossible length is dropped, the next section is not",
         TransportStreamBuilder().add_section(PID, too_long).add_section(PID, other).get_bytes(), nullptr, {other}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> packets = split_packets(c.stream);
        if (c.damage)
        {
            c.damage(packets);
        }
        EXPECT_EQ(c.expected, assemble(packets));
    }
}
