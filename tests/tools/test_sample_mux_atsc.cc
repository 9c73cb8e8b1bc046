// The ATSC samples' PSIP as libdvbpsi decodes it, and their Huffman-coded
// titles against the per-symbol codes of the A/65 Annex C title tables as
// published independently of our code.
#include <glib.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

#include "dvb/text_decoding.h"
#include "tests/tools/test_sample_mux_support.h"
#include "tools/sample-mux/atsc_tables.h"
#include "tools/sample-mux/atsc_text.h"
#include "tools/sample-mux/guide.h"
#include "tools/sample-mux/network_plan.h"

namespace
{

std::vector<uint8_t> bits_to_bytes(std::string bits)
{
    bits.erase(std::remove(bits.begin(), bits.end(), ' '), bits.end());
    bits.append((8 - bits.size() % 8) % 8, '0');
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < bits.size(); i += 8)
        bytes.push_back((uint8_t)std::stoi(bits.substr(i, 8), nullptr, 2));
    return bytes;
}

TEST(SampleMuxAtsc, HuffmanTitlesMatchThePublishedTitleCodes)
{
    // Per-symbol codes of the title tables (A/65 Tables C4/C5, compression_type
    // 0x01), each after its predecessor, ending with the string terminator;
    // taken from published decoder test vectors, not derived from our tables.
    const struct
    {
        const char* text;
        const char* codes;
    } vectors[] = {
        {"TV", "010 111100 000"},
        {"Lorem ipsum", "11101 00 101 101 1001101 001 010010 000101 10000 0010100 10010 0100"},
    };
    for (const auto& v : vectors)
    {
        SCOPED_TRACE(v.text);
        EXPECT_EQ(bits_to_bytes(v.codes), encode_huffman_title(v.text));
    }
}

std::string utf16_name(const std::vector<uint8_t>& bytes)
{
    gsize written = 0;
    gchar* text = g_convert((const gchar*)bytes.data(), (gssize)bytes.size(), "UTF-8", "UTF-16BE", nullptr, &written,
        nullptr);
    std::string name = text ? std::string(text, written) : "";
    g_free(text);
    return name.substr(0, name.find('\0'));
}

TEST(SampleMuxAtsc, PsipBaseTablesDescribeEveryChannel)
{
    NetworkPlan network = make_network_plan("atsc");
    SampleSet samples("atsc");
    const TransponderPlan& t = network.transponders.front();
    DecodedTables tables = decode_tables(samples.read("atsc/" + t.get_file_name()), true);
    ASSERT_EQ(t.services.size(), tables.vct.size());
    for (size_t i = 0; i < t.services.size(); i++)
    {
        const ServicePlan& s = t.services[i];
        const AtscChannel& c = tables.vct[i];
        SCOPED_TRACE(s.short_name);
        EXPECT_EQ(s.short_name, utf16_name(c.short_name));
        EXPECT_EQ(s.major, c.major);
        EXPECT_EQ(s.minor, c.minor);
        EXPECT_EQ(s.service_id, c.program_number);
        EXPECT_EQ(s.source_id, c.source_id);
        EXPECT_EQ(t.transport_stream_id, c.channel_tsid);
    }
    // A television, an audio-only and a data channel (A/65 service_type 2, 3, 4).
    std::set<int> types;
    for (const AtscChannel& c : tables.vct)
        types.insert(c.service_type);
    EXPECT_EQ((std::set<int>{2, 3, 4}), types);

    std::vector<std::pair<uint16_t, uint16_t>> mgt{{0x0000, PSIP_BASE_PID}};
    for (int k = 0; k < ATSC_EIT_COUNT; k++)
        mgt.push_back({(uint16_t)(0x0100 + k), get_atsc_eit_pid(k)});
    EXPECT_EQ(mgt, tables.mgt);
    EXPECT_EQ(GPS_UTC_OFFSET, tables.stt_gps_utc_offset);
    // GPS seconds since 6 January 1980, leap seconds included.
    EXPECT_NEAR((double)(SAMPLE_BASE_TIME - 315964800 + 18), (double)tables.stt_system_time, 1.0);
}

// The multiple string structure split into (language, compression, mode, bytes).
struct SentSegment
{
    std::string language;
    int compression, mode;
    std::vector<uint8_t> bytes;
};

std::vector<SentSegment> split_segments(const std::vector<uint8_t>& title)
{
    std::vector<SentSegment> segments;
    size_t at = 1;
    for (int s = 0; s < title.at(0); s++)
    {
        std::string language(title.begin() + at, title.begin() + at + 3);
        int count = title.at(at + 3);
        at += 4;
        for (int g = 0; g < count; g++)
        {
            size_t length = title.at(at + 2);
            segments.push_back({language, title.at(at), title.at(at + 1),
                std::vector<uint8_t>(title.begin() + at + 3, title.begin() + at + 3 + length)});
            at += 3 + length;
        }
    }
    EXPECT_EQ(title.size(), at) << "the structure's lengths must add up to the title_length";
    return segments;
}

void expect_title(const GuideEvent& event, const std::vector<uint8_t>& sent, int& huffman_segments)
{
    std::vector<SentSegment> segments = split_segments(sent);
    size_t next = 0;
    for (const AtscString& string : get_atsc_title_strings(event))
        for (const AtscSegment& planned : string.segments)
        {
            ASSERT_LT(next, segments.size());
            const SentSegment& got = segments[next++];
            EXPECT_EQ(string.language, got.language);
            EXPECT_EQ(planned.huffman ? 1 : 0, got.compression);
            EXPECT_EQ(0, got.mode);
            std::vector<uint8_t> expected = planned.huffman ? encode_huffman_title(planned.text)
                                                            : std::vector<uint8_t>(planned.text.begin(), planned.text.end());
            EXPECT_EQ(expected, got.bytes);
            huffman_segments += planned.huffman;
        }
    EXPECT_EQ(segments.size(), next);
    Glib::ustring received;
    decode_multiple_string(received, sent.data(), sent.size());
    EXPECT_EQ(get_atsc_title_text(event), received.raw());
}

TEST(SampleMuxAtsc, EventTablesCarryEachThreeHourSlot)
{
    NetworkPlan network = make_network_plan("atsc");
    SampleSet samples("atsc");
    const TransponderPlan& t = network.transponders.front();
    DecodedTables tables = decode_tables(samples.read("atsc/" + t.get_file_name()), true);
    const time_t first_slot = SAMPLE_BASE_TIME / 10800 * 10800;
    int huffman_segments = 0, events_with_two_strings = 0;
    for (const ServicePlan& s : t.services)
    {
        std::vector<GuideEvent> guide = make_guide(s, SAMPLE_BASE_TIME);
        for (int k = 0; k < ATSC_EIT_COUNT; k++)
        {
            SCOPED_TRACE(s.short_name + " EIT-" + std::to_string(k));
            auto sent = tables.atsc_eit.find((uint32_t)get_atsc_eit_pid(k) << 16 | s.source_id);
            if (s.kind == ServiceKind::DATA)
            {
                EXPECT_EQ(tables.atsc_eit.end(), sent) << "a data channel has no guide";
                continue;
            }
            ASSERT_NE(tables.atsc_eit.end(), sent);
            time_t start = first_slot + k * 10800, end = start + 10800;
            std::vector<const GuideEvent*> planned;
            for (const GuideEvent& e : guide)
                if (e.start < end && e.start + (time_t)e.duration > start)
                    planned.push_back(&e);
            ASSERT_EQ(planned.size(), sent->second.size());
            for (size_t i = 0; i < planned.size(); i++)
            {
                EXPECT_EQ(planned[i]->event_id & 0x3FFF, sent->second[i].event_id);
                EXPECT_EQ(to_gps_seconds(planned[i]->start), sent->second[i].start_time);
                EXPECT_EQ(planned[i]->duration, sent->second[i].length);
                expect_title(*planned[i], sent->second[i].title, huffman_segments);
                events_with_two_strings += sent->second[i].title.at(0) == 2;
            }
        }
    }
    EXPECT_GT(huffman_segments, 0);
    EXPECT_GT(events_with_two_strings, 0);
}

}
