#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include "core/exception.h"
#include "dvb/buffer.h"
#include "dvb/crc32.h"
#include "streaming/mpeg_stream.h"
#include "tests/streaming/ts_check.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// One elementary-stream entry of a broadcast PMT.
Bytes es(int type, int pid, const Bytes& descriptors)
{
    Bytes entry = {static_cast<uint8_t>(type), static_cast<uint8_t>(0xE0 | (pid >> 8)), static_cast<uint8_t>(pid),
                   static_cast<uint8_t>(0xF0 | (descriptors.size() >> 8)), static_cast<uint8_t>(descriptors.size())};
    entry.insert(entry.end(), descriptors.begin(), descriptors.end());
    return entry;
}

Bytes pmt_section(int pcr_pid, const std::vector<Bytes>& entries)
{
    // table 2, program 101, version 3, PCR, program_info_length 0
    Bytes bytes = {0x02, 0xB0, 0x00, 0x00, 0x65, 0xC7, 0x00, 0x00,
                   static_cast<uint8_t>(0xE0 | (pcr_pid >> 8)), static_cast<uint8_t>(pcr_pid), 0xF0, 0x00};
    for (const Bytes& entry : entries)
    {
        bytes.insert(bytes.end(), entry.begin(), entry.end());
    }
    return make_section(bytes);
}

void load_pmt(MpegStream& stream, const Bytes& section)
{
    Buffer buffer;
    to_buffer(section, buffer);
    stream.set_pmt(buffer, false);
}

std::string hex(int value)
{
    char text[8];
    snprintf(text, sizeof(text), "%02x", value);
    return text;
}

// The model in one line, to compare whole results in tables.
std::string describe(const MpegStream& stream)
{
    std::string text = "PCR" + std::to_string(stream.get_pcr_pid());
    for (const VideoStream& s : stream.get_video_streams())
    {
        text += " V" + std::to_string(s.pid) + ":" + hex(s.type);
    }
    for (const AudioStream& s : stream.get_audio_streams())
    {
        text += " A" + std::to_string(s.pid) + ":" + hex(s.type) + ":" + s.language.raw() + s.get_codec_mark();
    }
    for (const SubtitleStream& s : stream.get_subtitle_streams())
    {
        text += " S" + std::to_string(s.pid) + ":" + hex(s.subtitling_type) + ":" +
                std::to_string(s.composition_page_id) + ":" + std::to_string(s.ancillary_page_id) + ":" +
                s.language.raw();
    }
    for (const TeletextStream& s : stream.get_teletext_streams())
    {
        text += " T" + std::to_string(s.pid);
        for (const TeletextLanguageDescriptor& l : s.languages)
        {
            text += ":" + l.language.raw() + "/" + std::to_string(l.type) + "/" + std::to_string(l.magazine_number) +
                    "/" + std::to_string(l.page_number);
        }
    }
    return text;
}

const Bytes LANG_DEU = {0x0A, 0x04, 'd', 'e', 'u', 0x00};
const Bytes LANG_ENG = {0x0A, 0x04, 'e', 'n', 'g', 0x00};
const Bytes AC3 = {0x6A, 0x01, 0x00};
const Bytes EAC3 = {0x7A, 0x01, 0x00};
// An extension descriptor of tag extension 0x15 (AC-4), no flags.
const Bytes AC4 = {0x7F, 0x02, 0x15, 0x00};
// French, DVB subtitles (normal) 0x10, composition page 1, ancillary page 2
const Bytes SUBTITLING = {0x59, 0x08, 'f', 'r', 'a', 0x10, 0x00, 0x01, 0x00, 0x02};
// German, initial teletext page (type 1), magazine 1, page 0x00
const Bytes TELETEXT = {0x56, 0x05, 'd', 'e', 'u', 0x09, 0x00};

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes result;
    for (const Bytes& part : parts)
    {
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

// H.264 video carrying the PCR, MPEG audio, AC-3, subtitles and teletext.
Bytes full_service_pmt()
{
    return pmt_section(0x200, {es(0x1B, 0x200, {}), es(0x03, 0x201, LANG_DEU), es(0x06, 0x202, join({AC3, LANG_ENG})),
                               es(0x06, 0x203, SUBTITLING), es(0x06, 0x204, TELETEXT)});
}

// A generated PAT followed by the generated PMT packets.
Bytes generated_tables(MpegStream& stream)
{
    Bytes ts(188);
    stream.build_pat(ts.data());
    Bytes pmt;
    stream.build_pmt(pmt);
    ts.insert(ts.end(), pmt.begin(), pmt.end());
    return ts;
}

// One entry of a generated PMT as libdvbpsi reads it: type, PID and the
// body of the descriptor that matters.
struct ExpectedEntry
{
    int type;
    int pid;
    int tag;
    Bytes body;
};

void expect_streams(const PsiProgram& program, const std::vector<ExpectedEntry>& expected)
{
    ASSERT_EQ(expected.size(), program.streams.size());
    for (size_t i = 0; i < expected.size(); i++)
    {
        SCOPED_TRACE(i);
        const PsiStream& s = program.streams[i];
        EXPECT_EQ(expected[i].type, s.type);
        EXPECT_EQ(expected[i].pid, s.pid);
        ASSERT_EQ(1u, s.descriptors.count(expected[i].tag));
        EXPECT_EQ(expected[i].body, s.descriptors.at(expected[i].tag));
    }
}

class MpegStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { crc32_init(); }
};

}

TEST_F(MpegStreamTest, FindsTheProgramMapPidOrFails)
{
    // network entry, service 101 on 0x100, service 540 on 0x12C (last)
    const Bytes pat = make_section({0x00, 0xB0, 0x00, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x10,
                                    0x00, 0x65, 0xE1, 0x00, 0x02, 0x1C, 0xE1, 0x2C, 0x00, 0x07, 0xE0, 0x00});
    const Bytes network_only = make_section({0x00, 0xB0, 0x00, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x10});
    struct Case
    {
        const Bytes& pat;
        int service_id;
        int pid; // 0: must fail
    };
    const Case cases[] = {{pat, 101, 0x100}, {pat, 540, 0x12C}, {pat, 9, 0}, {pat, 7, 0}, {network_only, 101, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.service_id);
        MpegStream stream;
        Buffer buffer;
        to_buffer(c.pat, buffer);
        if (c.pid != 0)
        {
            EXPECT_EQ(c.pid, stream.find_program_map_pid(buffer, c.service_id));
        }
        else
        {
            try
            {
                stream.find_program_map_pid(buffer, c.service_id);
                ADD_FAILURE() << "found a PMT PID";
            }
            catch (const Exception& e)
            {
                EXPECT_EQ("Failed to find Program Map PID for service", e.what());
            }
        }
    }
}

TEST_F(MpegStreamTest, ClassifiesPmtEntries)
{
    struct Case
    {
        const char* name;
        Bytes section;
        std::string expected;
    };
    const Case cases[] = {
        {"full service", full_service_pmt(),
         "PCR512 V512:1b A513:03:deu A514:81:eng (AC3) S515:10:1:2:fra T516:deu/1/1/0"},
        {"subtitling then teletext", pmt_section(0x100, {es(0x06, 0x300, join({SUBTITLING, TELETEXT}))}),
         "PCR256 T768:deu/1/1/0"},
        {"teletext then subtitling", pmt_section(0x100, {es(0x06, 0x300, join({TELETEXT, SUBTITLING}))}),
         "PCR256 T768:deu/1/1/0"},
        {"AC-3 descriptor only", pmt_section(0x100, {es(0x06, 0x301, AC3)}),
         "PCR256 A769:81:Unknown language (AC3)"},
        {"HEVC video, AAC in ADTS and in LATM",
         pmt_section(0x310, {es(0x24, 0x310, {}), es(0x0F, 0x311, LANG_DEU), es(0x11, 0x312, LANG_ENG)}),
         "PCR784 V784:24 A785:0f:deu (AAC) A786:11:eng (AAC)"},
        {"E-AC-3 by its descriptor and by its ATSC type, AC-4 by its extension descriptor",
         pmt_section(0x100, {es(0x06, 0x313, join({EAC3, LANG_DEU})), es(0x87, 0x314, LANG_ENG),
                             es(0x06, 0x315, AC4)}),
         "PCR256 A787:06:deu (E-AC3) A788:06:eng (E-AC3) A789:06:Unknown language (AC4)"},
        {"AC-3 and enhanced AC-3 descriptors on one PID: AC-3",
         pmt_section(0x100, {es(0x06, 0x316, join({EAC3, AC3}))}), "PCR256 A790:81:Unknown language (AC3)"},
        {"another extension descriptor, and one without body",
         pmt_section(0x100, {es(0x06, 0x317, {0x7F, 0x01, 0x05}), es(0x06, 0x318, {0x7F, 0x00})}), "PCR256"},
        {"private stream without descriptors", pmt_section(0x100, {es(0x06, 0x302, {})}), "PCR256"},
        {"subtitling type 0x01",
         pmt_section(0x100, {es(0x06, 0x303, {0x59, 0x08, 'f', 'r', 'a', 0x01, 0x00, 0x05, 0x00, 0x06})}),
         "PCR256 S771:01:0:0:Unknown language"},
        {"unknown stream type and MPEG-2 video", pmt_section(0x1FFF, {es(0x05, 0x304, {}), es(0x02, 0x305, {})}),
         "PCR8191 V773:02"},
        {"first language descriptor wins, other tags walked over",
         pmt_section(0x100, {es(0x04, 0x306, join({{0x52, 0x01, 0x07}, LANG_ENG, LANG_DEU}))}), "PCR256 A774:04:eng"},
        {"descriptor longer than its entry", pmt_section(0x100, {es(0x11, 0x307, {0x0A, 0x09, 'e', 'n', 'g'})}),
         "PCR256 A775:11:Unknown language (AAC)"},
        {"two teletext languages",
         pmt_section(0x100, {es(0x06, 0x308, {0x56, 0x0A, 'd', 'e', 'u', 0x09, 0x00, 'e', 'n', 'g', 0x15, 0x88})}),
         "PCR256 T776:deu/1/1/0:eng/2/5/136"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MpegStream stream;
        load_pmt(stream, c.section);
        EXPECT_EQ(c.expected, describe(stream));
    }
}

TEST_F(MpegStreamTest, RefusesBadPmtSections)
{
    MpegStream stream;
    Bytes sdt = full_service_pmt();
    sdt[0] = 0x42;
    try
    {
        load_pmt(stream, sdt);
        ADD_FAILURE() << "accepted an SDT";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ("Section is not a Program Mapping Section", e.what());
    }

    // ES_info_length 0x0FF runs past the section.
    Bytes overrun = pmt_section(0x100, {{0x03, 0xE1, 0x00, 0xF0, 0xFF, 0x0A}});
    EXPECT_THROW(load_pmt(stream, overrun), Exception);
    // program_info_length beyond the section.
    Bytes long_info = pmt_section(0x100, {});
    long_info[10] = 0xF3;
    EXPECT_THROW(load_pmt(stream, long_info), Exception);
}

TEST_F(MpegStreamTest, IgnoresTeletextWhenConfigured)
{
    MpegStream stream;
    Buffer buffer;
    to_buffer(pmt_section(0x200, {es(0x02, 0x200, {}), es(0x03, 0x201, LANG_DEU), es(0x06, 0x204, TELETEXT)}), buffer);
    stream.set_pmt(buffer, true);
    EXPECT_EQ("PCR512 V512:02 A513:03:deu", describe(stream));

    const Bytes ts = generated_tables(stream);
    const TsContents contents = decode_ts(ts);
    ASSERT_EQ(1u, contents.pmts.size());
    EXPECT_EQ(2u, contents.pmts[0].streams.size());
}

TEST_F(MpegStreamTest, ContainsOnlyTheServicePids)
{
    MpegStream stream;
    load_pmt(stream, pmt_section(0x210, {es(0x1B, 0x200, {}), es(0x03, 0x201, LANG_DEU), es(0x06, 0x203, SUBTITLING),
                                        es(0x06, 0x204, TELETEXT), es(0x05, 0x205, {})}));
    for (int pid : {0x200, 0x201, 0x203, 0x204, 0x210})
    {
        EXPECT_TRUE(stream.contains_pid(pid)) << pid;
    }
    for (int pid : {0x00, 0x12, 0x202, 0x205, 0x1FFF})
    {
        EXPECT_FALSE(stream.contains_pid(pid)) << pid;
    }
}

TEST_F(MpegStreamTest, BuildsThePatByteForByte)
{
    MpegStream stream;
    load_pmt(stream, full_service_pmt());
    Bytes packet(188);
    stream.build_pat(packet.data());
    const Bytes head = {0x47, 0x40, 0x00, 0x10, 0x00, 0x00, 0xB0, 0x11, 0x00, 0xBB, 0xC1,
                        0x00, 0x00, 0x00, 0x00, 0xE0, 0x10, 0x03, 0xE8, 0xE0, 0xFF};
    EXPECT_EQ(head, Bytes(packet.begin(), packet.begin() + head.size()));
    EXPECT_EQ(0u, crc32(packet.data() + 5, packet.data() + 25));
    EXPECT_EQ(Bytes(163, 0xFF), Bytes(packet.begin() + 25, packet.end()));

    const TsContents contents = decode_ts(packet);
    EXPECT_EQ((std::map<int, int>{{0, 0x10}, {1000, 255}}), contents.pat);
}

TEST_F(MpegStreamTest, ContinuityCountersRunOnAcrossRestarts)
{
    MpegStream stream;
    load_pmt(stream, full_service_pmt());
    Bytes packet(188);
    Bytes pmt;
    for (int i = 0; i < 20; i++)
    {
        if (i == 10)
        {
            // The channel stream restarting on its service.
            stream.clear();
            load_pmt(stream, full_service_pmt());
        }
        stream.build_pat(packet.data());
        stream.build_pmt(pmt);
        EXPECT_EQ(0x10 | (i & 0x0F), packet[3]) << i;
        ASSERT_EQ(188u, pmt.size());
        EXPECT_EQ(0x10 | (i & 0x0F), pmt[3]) << i;
    }
}

TEST_F(MpegStreamTest, ChoosesAPmtPidNoStreamUses)
{
    struct Case
    {
        const char* name;
        Bytes section;
        int pmt_pid;
    };
    const Case cases[] = {
        {"ordinary PIDs", full_service_pmt(), 255},
        {"video on 255, audio on 254", pmt_section(0xFF, {es(0x02, 0xFF, {}), es(0x03, 0xFE, LANG_DEU)}), 253},
        {"subtitles on 255", pmt_section(0x100, {es(0x06, 0xFF, SUBTITLING)}), 254},
        {"second video stream and teletext do not count",
         pmt_section(0xFF, {es(0x02, 0x100, {}), es(0x02, 0xFF, {}), es(0x06, 0xFF, TELETEXT)}), 255},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MpegStream stream;
        load_pmt(stream, c.section);
        Bytes packet(188);
        stream.build_pat(packet.data());
        EXPECT_EQ(c.pmt_pid, stream.get_pmt_pid());
        EXPECT_EQ(c.pmt_pid, packet[20]);
    }
}

TEST_F(MpegStreamTest, GeneratedPmtDescribesTheService)
{
    MpegStream stream;
    load_pmt(stream, full_service_pmt());
    const Bytes ts = generated_tables(stream);
    ASSERT_EQ(2u * 188, ts.size());
    const Bytes pmt(ts.begin() + 188, ts.end());

    // Header up to the video entry as laid down, PCR reserved bits 0.
    const Bytes head = {0x47, 0x40, 0xFF, 0x10, 0x00, 0x02, 0xB0, 0x52, 0x03, 0xE8, 0xC1, 0x00, 0x00, 0x02, 0x00,
                        0xF0, 0x00, 0x1B, 0x02, 0x00, 0xF0, 0x09, 0x07, 0x04, 0x08, 0x80, 0x24, 0x02, 0x11, 0x01, 0xFE};
    EXPECT_EQ(head, Bytes(pmt.begin(), pmt.begin() + head.size()));
    // 12 header bytes, entries of 14 + 11 + 17 + 15 + 12, the CRC
    const size_t end = 8 + 0x52;
    EXPECT_EQ(0u, crc32(pmt.data() + 5, pmt.data() + end));
    EXPECT_EQ(Bytes(188 - end, 0xFF), Bytes(pmt.begin() + end, pmt.end()));

    const TsContents contents = decode_ts(ts);
    ASSERT_EQ(1u, contents.pmts.size());
    const PsiProgram& program = contents.pmts[0];
    EXPECT_EQ(1000, program.program_number);
    EXPECT_EQ(0x200, program.pcr_pid);
    expect_streams(program, {
        {0x1B, 0x200, 0x07, {0x08, 0x80, 0x24, 0x02}},
        {0x03, 0x201, 0x0A, {'d', 'e', 'u', 0x00}},
        {0x81, 0x202, 0x05, {'A', 'C', '-', '3'}},
        {0x06, 0x203, 0x59, {'f', 'r', 'a', 0x10, 0x00, 0x01, 0x00, 0x02}},
        {0x06, 0x204, 0x56, {'d', 'e', 'u', 0x09, 0x00}},
    });
    EXPECT_EQ((Bytes{'e', 'n', 'g', 0x00}), program.streams[2].descriptors.at(0x0A));
}

// The second-generation codecs keep what names them, so that the player
// and a reader of the recording know them; read back, the model is the same.
TEST_F(MpegStreamTest, GeneratedPmtNamesHevcAacEac3AndAc4)
{
    const Bytes source = pmt_section(0x310, {es(0x24, 0x310, {}), es(0x06, 0x311, join({EAC3, LANG_DEU})),
                                             es(0x0F, 0x312, LANG_ENG), es(0x06, 0x313, AC4), es(0x87, 0x314, {})});
    MpegStream stream;
    load_pmt(stream, source);
    const TsContents contents = decode_ts(generated_tables(stream));
    ASSERT_EQ(1u, contents.pmts.size());
    const PsiProgram& program = contents.pmts[0];
    expect_streams(program, {
        {0x24, 0x310, 0x07, {0x08, 0x80, 0x24, 0x02}},
        {0x06, 0x311, 0x7A, {0x00}},
        {0x0F, 0x312, 0x0A, {'e', 'n', 'g', 0x00}},
        {0x06, 0x313, 0x7F, {0x15, 0x00}},
        // ATSC's E-AC-3 goes on as DVB's, which the player's demuxer knows.
        {0x06, 0x314, 0x7A, {0x00}},
    });

    Bytes pmt;
    stream.build_pmt(pmt);
    MpegStream again;
    Buffer buffer;
    to_buffer(Bytes(pmt.begin() + 5, pmt.begin() + 8 + (((pmt[6] & 0x0F) << 8) | pmt[7])), buffer);
    again.set_pmt(buffer, false);
    EXPECT_EQ("PCR784 V784:24 A785:06:deu (E-AC3) A786:0f:eng (AAC) A787:06:Unk (AC4) A788:06:Unk (E-AC3)",
              describe(again));
}

TEST_F(MpegStreamTest, RadioServiceGetsAnEmptyVideoEntry)
{
    MpegStream stream;
    load_pmt(stream, pmt_section(0x401, {es(0x03, 0x401, LANG_DEU)}));
    const Bytes ts = generated_tables(stream);
    const TsContents contents = decode_ts(ts);
    ASSERT_EQ(1u, contents.pmts.size());
    ASSERT_EQ(2u, contents.pmts[0].streams.size());
    EXPECT_EQ(0x02, contents.pmts[0].streams[0].type);
    EXPECT_EQ(0, contents.pmts[0].streams[0].pid);
    EXPECT_EQ(0x401, contents.pmts[0].streams[1].pid);
}

TEST_F(MpegStreamTest, LongPmtSpreadsOverSeveralPackets)
{
    // 40 audio languages: 14 + 40 * 11 entry bytes, far beyond one packet.
    std::vector<Bytes> entries = {es(0x02, 0x100, {})};
    for (int i = 0; i < 40; i++)
    {
        entries.push_back(es(0x04, 0x110 + i, LANG_ENG));
    }
    MpegStream stream;
    load_pmt(stream, pmt_section(0x100, entries));

    Bytes ts;
    for (int round = 0; round < 3; round++)
    {
        Bytes pat(188);
        stream.build_pat(pat.data());
        Bytes pmt;
        stream.build_pmt(pmt);
        ASSERT_EQ(3u * 188, pmt.size());
        for (size_t p = 0; p < 3; p++)
        {
            EXPECT_EQ(p == 0 ? 0x40 : 0x00, pmt[p * 188 + 1]) << "payload_unit_start of packet " << p;
            EXPECT_EQ(0x10 | ((round * 3 + p) & 0x0F), pmt[p * 188 + 3]);
        }
        ts.insert(ts.end(), pat.begin(), pat.end());
        ts.insert(ts.end(), pmt.begin(), pmt.end());
    }
    const TsContents contents = decode_ts(ts);
    EXPECT_EQ(0, contents.psi_continuity_errors);
    ASSERT_FALSE(contents.pmts.empty());
    const PsiProgram& program = contents.pmts.back();
    ASSERT_EQ(41u, program.streams.size());
    EXPECT_EQ(0x110 + 39, program.streams.back().pid);
}

TEST_F(MpegStreamTest, GeneratedPmtStopsAtTheLongestSection)
{
    // 100 audio streams without language: 11 bytes each when generated, so
    // only 90 fit the 1024 bytes a PMT section may have.
    std::vector<Bytes> entries = {es(0x02, 0x100, {})};
    for (int i = 0; i < 100; i++)
    {
        entries.push_back(es(0x04, 0x110 + i, {}));
    }
    // A teletext descriptor of 51 languages: one more than a generated
    // entry's ES_info_length can describe.
    Bytes teletext = {0x56, 51 * 5};
    for (int i = 0; i < 51; i++)
    {
        teletext.insert(teletext.end(), {'d', 'e', 'u', 0x09, static_cast<uint8_t>(i)});
    }
    struct Case
    {
        const char* name;
        Bytes section;
        size_t streams;
        int last_pid;
        size_t last_descriptor_size;
    };
    const Case cases[] = {
        {"many audio streams", pmt_section(0x100, entries), 91, 0x110 + 89, 4},
        {"teletext with 51 languages", pmt_section(0x100, {es(0x02, 0x100, {}), es(0x06, 0x120, teletext)}), 2, 0x120,
         50 * 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MpegStream stream;
        load_pmt(stream, c.section);
        const TsContents contents = decode_ts(generated_tables(stream));
        ASSERT_EQ(1u, contents.pmts.size());
        const PsiProgram& program = contents.pmts[0];
        ASSERT_EQ(c.streams, program.streams.size());
        const PsiStream& last = program.streams.back();
        EXPECT_EQ(c.last_pid, last.pid);
        ASSERT_FALSE(last.descriptors.empty());
        EXPECT_EQ(c.last_descriptor_size, last.descriptors.rbegin()->second.size());
    }
}

TEST_F(MpegStreamTest, FfprobeFindsOneProgramWithTheStreams)
{
    MpegStream stream;
    load_pmt(stream, full_service_pmt());
    Bytes ts;
    for (int repeat = 0; repeat < 3; repeat++)
    {
        const Bytes tables = generated_tables(stream);
        ts.insert(ts.end(), tables.begin(), tables.end());
    }
    char folder[] = "/tmp/quiva-mpeg-stream-XXXXXX";
    ASSERT_NE(nullptr, g_mkdtemp(folder));
    const std::string path = std::string(folder) + "/service.ts";
    write_file(path, ts);
    const ProbeResult result = probe_file(path);
    g_unlink(path.c_str());
    g_rmdir(folder);

    EXPECT_EQ(1, result.programs) << result.output;
    const std::vector<std::string> expected = {
        "video h264 0x200 ", "audio mp3 0x201 deu", "audio ac3 0x202 eng", "subtitle dvb_subtitle 0x203 fra",
        "subtitle dvb_teletext 0x204 deu"};
    EXPECT_EQ(expected, result.streams) << result.output;
}
