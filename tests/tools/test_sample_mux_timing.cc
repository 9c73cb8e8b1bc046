// The samples' timing: tables repeated as often as TS 101 211 and A/65 ask
// (the file loops, so the gap across the end counts too), a PCR at least
// every 40 ms, and every PES timestamp ahead of the clock when it arrives.
#include <algorithm>
#include <gtest/gtest.h>
#include <set>

#include "tests/tools/test_sample_mux_support.h"
#include "tools/sample-mux/atsc_tables.h"
#include "tools/sample-mux/network_plan.h"

namespace
{

const double SECONDS = 3;

struct Repetition
{
    const char* what;
    uint16_t pid;
    uint8_t table_id;
    int extension;
    double most_seconds;
};

// Longest time between two starts, across the loop too.
double longest_gap(const std::vector<size_t>& starts, size_t packets)
{
    double gap = (double)(starts.front() + packets - starts.back());
    for (size_t i = 1; i < starts.size(); i++)
        gap = std::max(gap, (double)(starts[i] - starts[i - 1]));
    return gap * SECONDS / (double)packets;
}

void expect_repetitions(const std::vector<uint8_t>& stream, const std::vector<Repetition>& cases)
{
    for (const Repetition& r : cases)
    {
        SCOPED_TRACE(std::string(r.what) + " " + std::to_string(r.extension));
        std::vector<size_t> starts = find_section_starts(stream, r.pid, r.table_id, r.extension);
        ASSERT_FALSE(starts.empty());
        EXPECT_LE(longest_gap(starts, stream.size() / 188), r.most_seconds);
    }
}

TEST(SampleMuxTiming, DvbTablesRepeatAtTheirRates)
{
    NetworkPlan network = make_network_plan("dvb-t");
    SampleSet samples("dvb-t", SAMPLE_BASE_TIME, SECONDS);
    const TransponderPlan& t = network.transponders.front();
    std::vector<Repetition> cases{{"PAT", 0x00, 0x00, -1, 0.5}, {"SDT actual", 0x11, 0x42, -1, 2},
        {"SDT other", 0x11, 0x46, -1, 10}, {"NIT", 0x10, 0x40, -1, 10}, {"TDT", 0x14, 0x70, -1, 30},
        {"TOT", 0x14, 0x73, -1, 30}};
    for (const ServicePlan& s : t.services)
    {
        cases.push_back({"PMT", s.get_pmt_pid(), 0x02, s.service_id, 0.5});
        cases.push_back({"EIT p/f actual", 0x12, 0x4E, s.service_id, 2});
        cases.push_back({"EIT schedule actual", 0x12, 0x50, s.service_id, 10});
    }
    for (const ServicePlan& s : network.transponders.back().services)
        cases.push_back({"EIT p/f other", 0x12, 0x4F, s.service_id, 10});
    expect_repetitions(samples.read("dvb-t/" + t.get_file_name()), cases);
}

TEST(SampleMuxTiming, PsipTablesRepeatAtTheirRates)
{
    NetworkPlan network = make_network_plan("atsc");
    SampleSet samples("atsc", SAMPLE_BASE_TIME, SECONDS);
    const TransponderPlan& t = network.transponders.front();
    std::vector<Repetition> cases{{"MGT", PSIP_BASE_PID, 0xC7, -1, 0.15}, {"TVCT", PSIP_BASE_PID, 0xC8, -1, 0.4},
        {"STT", PSIP_BASE_PID, 0xCD, -1, 1}, {"PAT", 0x00, 0x00, -1, 0.5}};
    for (const ServicePlan& s : t.services)
    {
        cases.push_back({"PMT", s.get_pmt_pid(), 0x02, s.service_id, 0.5});
        if (s.kind == ServiceKind::DATA)
            continue;
        cases.push_back({"EIT-0", get_atsc_eit_pid(0), 0xCB, s.source_id, 0.5});
        cases.push_back({"EIT-1", get_atsc_eit_pid(1), 0xCB, s.source_id, 3});
    }
    expect_repetitions(samples.read("atsc/" + t.get_file_name()), cases);
}

int64_t pcr_of(const uint8_t* p)
{
    if (!(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10))
        return -1;
    int64_t base = (int64_t)p[6] << 25 | p[7] << 17 | p[8] << 9 | p[9] << 1 | p[10] >> 7;
    return base * 300 + ((p[10] & 1) << 8 | p[11]);
}

// PTS of a PES packet that starts in this TS packet, in 90 kHz ticks, or -1.
int64_t pts_of(const uint8_t* p)
{
    if (!(p[1] & 0x40) || !(p[3] & 0x10))
        return -1;
    size_t at = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
    const uint8_t* pes = p + at;
    if (at + 14 > 188 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || !(pes[7] & 0x80))
        return -1;
    const uint8_t* t = pes + 9;
    return (int64_t)(t[0] >> 1 & 7) << 30 | t[1] << 22 | (t[2] >> 1) << 15 | t[3] << 7 | t[4] >> 1;
}

void expect_clock(const std::vector<uint8_t>& stream, const TransponderPlan& t)
{
    const size_t packets = stream.size() / 188;
    const double ticks_per_packet = 27e6 * SECONDS / (double)packets;
    for (const ServicePlan& s : t.services)
    {
        if (s.kind == ServiceKind::DATA)
            continue;
        SCOPED_TRACE("service " + std::to_string(s.service_id));
        std::set<uint16_t> elementary;
        if (s.video != VideoCodec::NONE)
            elementary.insert(s.get_video_pid());
        for (size_t a = 0; a < s.audio.size(); a++)
            elementary.insert(s.get_audio_pid(a));
        int64_t last_pcr = -1, clock_start = -1;
        size_t last_index = 0, pes_count = 0;
        for (size_t i = 0; i < packets; i++)
        {
            const uint8_t* p = &stream[i * 188];
            uint16_t pid = (uint16_t)((p[1] & 0x1F) << 8 | p[2]);
            int64_t pcr = pid == s.get_pcr_pid() ? pcr_of(p) : -1;
            if (pcr >= 0)
            {
                if (last_pcr >= 0)
                {
                    EXPECT_LE((double)(i - last_index) * SECONDS / (double)packets, 0.040);
                    // The clock runs exactly with the packets.
                    EXPECT_NEAR((double)(pcr - last_pcr), (double)(i - last_index) * ticks_per_packet, 300);
                }
                else
                    clock_start = pcr - (int64_t)((double)i * ticks_per_packet);
                last_pcr = pcr, last_index = i;
            }
            int64_t pts = elementary.count(pid) ? pts_of(p) : -1;
            if (pts >= 0 && clock_start >= 0)
            {
                double ahead = (double)(pts * 300 - clock_start - (int64_t)((double)i * ticks_per_packet)) / 27e6;
                EXPECT_GT(ahead, 0.0) << "a PES arrives after its presentation time";
                EXPECT_LT(ahead, 1.5);
                pes_count++;
            }
        }
        EXPECT_GT(pes_count, 10u);
    }
}

TEST(SampleMuxTiming, ClockAndTimestampsStayConsistent)
{
    for (const char* name : {"dvb-t", "atsc"})
    {
        SCOPED_TRACE(name);
        NetworkPlan network = make_network_plan(name);
        SampleSet samples(name, SAMPLE_BASE_TIME, SECONDS);
        for (const TransponderPlan& t : network.transponders)
            expect_clock(samples.read(network.name + "/" + t.get_file_name()), t);
    }
}

}
