#include <ctime>
#include <gtest/gtest.h>

#include "dvb/section_parser.h"
#include "section_vectors.h"

class PsipTime : public OffsetTimeZone
{
};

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

    // A lone surrogate costs only itself, a C0 control nothing; the
    // channel after them stays.
    Bytes bad_name = short_name("AB");
    bad_name[0] = 0xD8;
    Bytes control_name = short_name("C\x1b" "D");
    const Bytes vct = section(0xC8, join({u16(1), {0xC1, 0, 0, 0}, {2},
                                          virtual_channel(bad_name, 1, 1, 1, 1, 2, 1, {}),
                                          virtual_channel(control_name, 1, 2, 1, 2, 2, 2, {}), {0xFC, 0}}));
    SectionParser parser("");
    Buffer buffer;
    load(buffer, vct);
    VirtualChannelTable table;
    EXPECT_NO_THROW(parser.parse_vct(buffer, table));
    ASSERT_EQ(2u, table.channels.size());
    EXPECT_EQ("\xEF\xBF\xBD" "B", table.channels[0].short_name.raw());
    EXPECT_EQ("CD", table.channels[1].short_name.raw());
}

TEST_F(PsipTime, EventsTitlesAndGpsTimes)
{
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
    EXPECT_EQ(315964800 + OFFSET, first.start_time);
    EXPECT_EQ(1800u, first.duration);
    ASSERT_EQ(1u, first.texts.size());
    const EventText& text = first.texts.at("");
    EXPECT_EQ("", text.language);
    EXPECT_EQ("News Rocky V", text.title.raw()); // both languages, in order
    EXPECT_EQ("", text.subtitle);
    EXPECT_EQ("", text.description);

    EXPECT_EQ(0x0102u, eit.events[1].event_id);
    EXPECT_EQ(1000000000 + 315964800 + OFFSET, eit.events[1].start_time);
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
    auto stt = counting<SystemTimeTable>(parser, &SectionParser::parse_stt,
        [](const SystemTimeTable&) { return 1; });
    auto mgt = counting<std::vector<MasterGuideTableEntry>>(parser, &SectionParser::parse_mgt,
        [](const std::vector<MasterGuideTableEntry>& r) { return r.size(); });
    auto vct = counting<VirtualChannelTable>(parser, &SectionParser::parse_vct,
        [](const VirtualChannelTable& r) { return r.channels.size(); });
    auto eit = counting<EventInformationSection>(parser, &SectionParser::parse_psip_eit,
        [](const EventInformationSection& r) { return r.events.size(); });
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
