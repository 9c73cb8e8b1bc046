#include <ctime>
#include <gtest/gtest.h>

#include "dvb/section_parser.h"
#include "section_test_support.h"

namespace
{

Bytes u32(uint32_t value)
{
    return join({u16(value >> 16), u16(value & 0xFFFF)});
}

// Seven UTF-16BE code units, NUL padded.
Bytes short_name(const std::string& name)
{
    Bytes result;
    for (size_t i = 0; i < 7; i++)
    {
        result.push_back(0);
        result.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    }
    return result;
}

Bytes virtual_channel(const Bytes& name, unsigned int major, unsigned int minor, unsigned int tsid,
                      unsigned int program, unsigned int service_type, unsigned int source_id,
                      const Bytes& descriptors)
{
    return join({
        name,
        {static_cast<uint8_t>(0xF0 | major >> 6), static_cast<uint8_t>((major & 0x3F) << 2 | minor >> 8),
         static_cast<uint8_t>(minor)},
        {0x04}, u32(0),                                     // 8-VSB, carrier frequency unused
        u16(tsid), u16(program),
        {0x0D, static_cast<uint8_t>(0xC0 | service_type)},  // flags, service_type
        u16(source_id),
        {static_cast<uint8_t>(0xFC | descriptors.size() >> 8), static_cast<uint8_t>(descriptors.size())},
        descriptors,
    });
}

// A title as a length byte and a multiple string structure.
Bytes title(const Bytes& structure)
{
    return join({{static_cast<uint8_t>(structure.size())}, structure});
}

// source_id 0x0003, version 4: three events.
const Bytes PSIP_EIT = section(0xCB, join({
    u16(0x0003), {0xC9, 0x00, 0x00, 0x00},                 // version 4, sections, protocol
    {3},                                                   // num_events_in_section
    // event 0x0101 at GPS 0, 30 minutes, two-string title, one descriptor
    u16(0xC101), u32(0), {0xD0, 0x07, 0x08},               // ETM_location 1, 1800 s
    title(join({{2}, {'e', 'n', 'g', 1}, {0x00, 0x00, 5, 'N', 'e', 'w', 's', ' '},
                {'s', 'p', 'a', 1}, {0x01, 0x00, 4, 0xD3, 0x86, 0x32, 0x58}})),
    length12(4), descriptor(0x81, {0x01, 0x02}),
    // event 0x0102 at GPS 1000000000, an hour, no title
    u16(0xC102), u32(1000000000), {0xC0, 0x0E, 0x10}, {0}, length12(0),
    // event 0x3FFF (top bits reserved), 20 s, empty title structure
    u16(0xFFFF), u32(5), {0xC0, 0x00, 0x14}, {1}, {0}, length12(0),
}));

const Bytes VCT = section(0xC8, join({
    u16(0x0801), {0xC1, 0x00, 0x00, 0x00},                 // tsid, version, sections, protocol
    {2},                                                   // num_channels_in_section
    virtual_channel(short_name("WGBH"), 2, 1, 0x0801, 1, 0x02, 0x0011,
                    descriptor(0xA0, {0x01, 'x', 'y'})),
    virtual_channel(short_name("World"), 2, 2, 0x0801, 2, 0x02, 0x0012, {}),
    {0xFC, 0x00},                                          // additional descriptors
}));

const Bytes MGT = section(0xC7, join({
    u16(0x0000), {0xC1, 0x00, 0x00, 0x00},
    u16(3),                                                // tables_defined
    u16(0x0000), u16(0xFFFB), {0xE1}, u32(100), length12(0),             // TVCT
    u16(0x0100), u16(0xE000 | 0x1D00), {0xE1}, u32(500), length12(3),    // EIT-0
    {0x80, 0x01, 0x00},
    u16(0x0200), u16(0xE000 | 0x1E00), {0xE1}, u32(200), length12(0),    // ETT-0
    length12(0),
}));

const Bytes STT = section(0xCD, join({
    u16(0x0000), {0xC1, 0x00, 0x00, 0x00},
    u32(1076196616), {18}, u16(0x8A15),                    // system_time, offset, DS
}));

} // namespace

TEST(SectionParserPsip, SystemTimeAndMasterGuideTables)
{
    SectionParser parser("");
    Buffer buffer;
    load(buffer, STT);
    SystemTimeTable stt;
    parser.parse_stt(buffer, stt);
    EXPECT_EQ(1076196616u, stt.system_time);
    EXPECT_EQ(18u, stt.gps_utc_offset);
    EXPECT_EQ(0x8A15u, stt.daylight_saving);

    load(buffer, MGT);
    std::vector<MasterGuideTableEntry> entries;
    parser.parse_mgt(buffer, entries);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(0x0000u, entries[0].table_type);
    EXPECT_EQ(0x1FFBu, entries[0].pid);
    EXPECT_EQ(0x0100u, entries[1].table_type);
    EXPECT_EQ(0x1D00u, entries[1].pid);
    EXPECT_EQ(0x0200u, entries[2].table_type);
    EXPECT_EQ(0x1E00u, entries[2].pid);

    load(buffer, section(0xC7, join({u16(0), {0xC1, 0, 0, 0}, u16(0), length12(0)})));
    entries.clear();
    parser.parse_mgt(buffer, entries);
    EXPECT_TRUE(entries.empty());
}

TEST(SectionParserPsip, VirtualChannelsOfTerrestrialAndCableTables)
{
    for (uint8_t table_id : {0xC8, 0xC9})
    {
        Bytes vct = VCT;
        vct[0] = table_id;
        vct = section(table_id, Bytes(vct.begin() + 3, vct.end() - 4));
        SectionParser parser("");
        Buffer buffer;
        load(buffer, vct);
        VirtualChannelTable table;
        parser.parse_vct(buffer, table);
        EXPECT_EQ(0x0801u, table.transport_stream_id);
        ASSERT_EQ(2u, table.channels.size());
        const VirtualChannel& first = table.channels[0];
        EXPECT_EQ("WGBH", first.short_name.raw()); // no NUL padding left
        EXPECT_EQ(4u, first.short_name.bytes());
        EXPECT_EQ(2u, first.major_channel_number);
        EXPECT_EQ(1u, first.minor_channel_number);
        EXPECT_EQ(0x0801u, first.channel_tsid);
        EXPECT_EQ(1u, first.program_number);
        EXPECT_EQ(0x02u, first.service_type);
        EXPECT_EQ(0x0011u, first.source_id);
        EXPECT_EQ("World", table.channels[1].short_name.raw());
        EXPECT_EQ(2u, table.channels[1].minor_channel_number);
        EXPECT_EQ(0x0012u, table.channels[1].source_id);
    }

    // A lone surrogate cannot be converted.
    Bytes bad_name = short_name("AB");
    bad_name[0] = 0xD8;
    const Bytes vct = section(0xC8, join({u16(1), {0xC1, 0, 0, 0}, {1},
                                          virtual_channel(bad_name, 1, 1, 1, 1, 2, 1, {}), {0xFC, 0}}));
    SectionParser parser("");
    Buffer buffer;
    load(buffer, vct);
    VirtualChannelTable table;
    try
    {
        parser.parse_vct(buffer, table);
        ADD_FAILURE() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ("Failed to convert channel name", e.what());
    }
}

TEST(SectionParserPsip, EventsTitlesAndGpsTimes)
{
    tzset();
    SectionParser parser("");
    Buffer buffer;
    load(buffer, PSIP_EIT);
    EventInformationSection eit;
    parser.parse_psip_eit(buffer, eit);
    EXPECT_EQ(0x0003u, eit.service_id);
    EXPECT_EQ(4u, eit.version_number);
    ASSERT_EQ(3u, eit.events.size());

    const Event& first = eit.events[0];
    EXPECT_EQ(0x0101u, first.event_id);
    EXPECT_EQ(4u, first.version_number);
    EXPECT_EQ(315964800 + timezone, first.start_time);
    EXPECT_EQ(1800u, first.duration);
    ASSERT_EQ(1u, first.texts.size());
    const EventText& text = first.texts.at("");
    EXPECT_EQ("", text.language);
    EXPECT_EQ("News Rocky V", text.title.raw()); // both languages, in order
    EXPECT_EQ("", text.subtitle);
    EXPECT_EQ("", text.description);

    EXPECT_EQ(0x0102u, eit.events[1].event_id);
    EXPECT_EQ(1000000000 + 315964800 + timezone, eit.events[1].start_time);
    EXPECT_EQ(3600u, eit.events[1].duration);
    EXPECT_TRUE(eit.events[1].texts.empty());

    EXPECT_EQ(0x3FFFu, eit.events[2].event_id);
    EXPECT_EQ(20u, eit.events[2].duration);
    ASSERT_EQ(1u, eit.events[2].texts.size());
    EXPECT_EQ("", eit.events[2].texts.at("").title);

    load(buffer, section(0xCB, join({u16(3), {0xC1, 0, 0, 0}, {0}})));
    EventInformationSection empty;
    parser.parse_psip_eit(buffer, empty);
    EXPECT_TRUE(empty.events.empty());
}

TEST(SectionParserPsip, TruncatedAndCorruptSectionsThrowAndStayInside)
{
    SectionParser parser("");
    auto stt = [&](const Buffer& buffer)
    {
        SystemTimeTable result;
        parser.parse_stt(buffer, result);
        return size_t(1);
    };
    auto mgt = [&](const Buffer& buffer)
    {
        std::vector<MasterGuideTableEntry> result;
        parser.parse_mgt(buffer, result);
        return result.size();
    };
    auto vct = [&](const Buffer& buffer)
    {
        VirtualChannelTable result;
        parser.parse_vct(buffer, result);
        return result.channels.size();
    };
    auto eit = [&](const Buffer& buffer)
    {
        EventInformationSection result;
        parser.parse_psip_eit(buffer, result);
        return result.events.size();
    };
    expect_truncations_safe(STT, stt);
    expect_truncations_safe(MGT, mgt);
    expect_truncations_safe(VCT, vct);
    expect_truncations_safe(PSIP_EIT, eit);
    // section_length; tables_defined; the second entry's descriptors length
    expect_corrupt_lengths_rejected(MGT, {2, 10, 32}, mgt);
    // section_length; num_channels_in_section; first descriptors_length
    expect_corrupt_lengths_rejected(VCT, {2, 9, 41}, vct);
    // section_length; first title_length; number_strings; first number_bytes;
    // first descriptors_length
    expect_corrupt_lengths_rejected(PSIP_EIT, {2, 19, 20, 27, 45}, eit);
}
