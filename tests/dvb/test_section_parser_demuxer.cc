#include <gtest/gtest.h>

#include "core/exception.h"
#include "dvb/demuxer.h"
#include "dvb/device_manager.h"
#include "dvb/section_parser.h"
#include "section_vectors.h"
#include "tests/support/transport_stream_builder.h"
#include "tests/dvb/tuned_adapter.h"
#include "tests/support/virtual_adapter.h"

// The demuxer operations of SectionParser, on the virtual adapter: each reads
// one section with the filter the caller set, and read failures reach the
// caller with the result untouched.

namespace
{

// The syntax indicator cleared: the filter checks the CRC only of sections
// that claim one, so this section reaches read_section, whose CRC check fails.
Bytes corrupted(Bytes section)
{
    section[1] ^= 0x80;
    return section;
}

VirtualAdapter::Files tables_stream()
{
    TransportStreamBuilder builder;
    builder.add_section(0, make_pat(1, {{1, 0x1000}}));
    builder.add_section(0x10, NIT);
    builder.add_section(0x11, SDT);
    builder.add_section(0x12, EIT);
    builder.add_section(0x1FFB, STT);
    builder.add_section(0x1FFB, MGT);
    builder.add_section(0x1FFB, VCT);
    builder.add_section(0x1D00, PSIP_EIT);
    builder.add_section(0x1E00, corrupted(SDT));
    builder.add_null_packets(4);
    return {{"stream.ts", builder.get_bytes()}};
}

class SectionParserDemuxer : public ::testing::Test, protected TunedAdapter
{
protected:
    SectionParserDemuxer() : TunedAdapter(tables_stream()) {}

    SectionParser parser{""};
};

} // namespace

TEST_F(SectionParserDemuxer, ReadsOneSectionOfEachTable)
{
    try
    {
        Demuxer sdt_demuxer(demux_path);
        sdt_demuxer.set_filter(0x11, 0x42, 0xFF);
        ServiceDescriptionSection sdt;
        parser.parse_sdt(sdt_demuxer, sdt, 5000);
        ASSERT_EQ(3u, sdt.services.size());
        EXPECT_EQ("Das Erste", sdt.services[0].name);

        Demuxer nit_demuxer(demux_path);
        nit_demuxer.set_filter(0x10, 0x40, 0xFF);
        std::vector<Transponder> transponders;
        parser.parse_nit(nit_demuxer, transponders, 5000);
        EXPECT_EQ(3u, transponders.size());

        Demuxer eit_demuxer(demux_path);
        eit_demuxer.set_filter(0x12, 0x4E, 0xFE);
        EventInformationSection eit;
        parser.parse_eit(eit_demuxer, eit, 5000);
        EXPECT_EQ(2u, eit.events.size());

        Demuxer psip_demuxer(demux_path);
        psip_demuxer.set_filter(0x1FFB, 0xCD, 0xFF);
        SystemTimeTable stt;
        parser.parse_stt(psip_demuxer, stt, 5000);
        EXPECT_EQ(18u, stt.gps_utc_offset);
        psip_demuxer.set_filter(0x1FFB, 0xC7, 0xFF);
        std::vector<MasterGuideTableEntry> entries;
        parser.parse_mgt(psip_demuxer, entries, 5000);
        EXPECT_EQ(3u, entries.size());
        psip_demuxer.set_filter(0x1FFB, 0xC8, 0xFE);
        VirtualChannelTable vct;
        parser.parse_vct(psip_demuxer, vct, 5000);
        EXPECT_EQ(2u, vct.channels.size());

        Demuxer atsc_eit_demuxer(demux_path);
        atsc_eit_demuxer.set_filter(0x1D00, 0xCB, 0x00);
        EventInformationSection psip_eit;
        parser.parse_psip_eit(atsc_eit_demuxer, psip_eit, 5000);
        EXPECT_EQ(3u, psip_eit.events.size());
    }
    catch (const Exception& e)
    {
        FAIL() << e.what();
    }
}

TEST_F(SectionParserDemuxer, ReadFailuresReachTheCaller)
{
    Demuxer demuxer(demux_path);
    demuxer.set_filter(0x1E00, 0x42, 0xFF);
    ServiceDescriptionSection sdt;
    EXPECT_EQ("CRC32 check failed",
              exception_message([&] { parser.parse_sdt(demuxer, sdt, 5000); }));
    EXPECT_TRUE(sdt.services.empty());

    Demuxer silent(demux_path);
    silent.set_filter(0x1FF0, 0, 0);
    std::vector<Transponder> transponders;
    EXPECT_THROW(parser.parse_nit(silent, transponders, 1000), TimeoutException);
}
