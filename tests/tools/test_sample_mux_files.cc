// The text files the generator writes for other programs: its initial tuning
// files and channels.conf read back with the scanner's own line readers, and
// its virtual-dvb configuration mounted with the real adapter, tuned and
// read like a kernel DVB device.
#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>

#include "dvb/channels_conf_line.h"
#include "tests/support/child_process.h"
#include "dvb/initial_tuning_file_line.h"
#include "tests/tools/test_sample_mux_support.h"
#include "tests/tools/test_virtual_dvb_helpers.h"
#include "tools/sample-mux/network_plan.h"

namespace
{

std::vector<std::string> data_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    return lines;
}

void expect_initial_tuning_line(const NetworkPlan& n, const TransponderPlan& t, const std::string& text)
{
    InitialTuningFileLine line(text);
    EXPECT_EQ((int)t.frequency, line.get_int(1));
    switch (n.system)
    {
    case DeliverySystem::DVB_T:
        ASSERT_EQ(9, line.get_count());
        EXPECT_EQ("T", line.get_text(0));
        EXPECT_EQ(t.bandwidth, line.get_bandwidth(2));
        EXPECT_EQ(t.code_rate_HP, line.get_fec(3));
        EXPECT_EQ(t.code_rate_LP, line.get_fec(4));
        EXPECT_EQ(t.constellation, line.get_modulation(5));
        EXPECT_EQ(t.transmission_mode, line.get_transmission_mode(6));
        EXPECT_EQ(t.guard_interval, line.get_guard_interval(7));
        EXPECT_EQ(t.hierarchy, line.get_hierarchy(8));
        break;
    case DeliverySystem::DVB_C:
        ASSERT_EQ(5, line.get_count());
        EXPECT_EQ("C", line.get_text(0));
        EXPECT_EQ((int)t.symbol_rate, line.get_int(2));
        EXPECT_EQ(t.fec_inner, line.get_fec(3));
        EXPECT_EQ(t.modulation, line.get_modulation(4));
        break;
    case DeliverySystem::DVB_S:
        ASSERT_EQ(5, line.get_count());
        EXPECT_EQ("S", line.get_text(0));
        EXPECT_EQ(t.polarisation == 'V' ? 1 : 0, line.get_polarisation(2));
        EXPECT_EQ((int)t.symbol_rate, line.get_int(3));
        EXPECT_EQ(t.fec_inner, line.get_fec(4));
        break;
    case DeliverySystem::ATSC:
        ASSERT_EQ(3, line.get_count());
        EXPECT_EQ("A", line.get_text(0));
        EXPECT_EQ(t.modulation, line.get_modulation(2));
        break;
    case DeliverySystem::DVB_T2:
    case DeliverySystem::DVB_S2:
        // Their files are read back by libdvbv5's tools (tools/virtual-dvb/check-second-generation.sh).
        ADD_FAILURE() << "second-generation lines are not read here";
        break;
    }
}

// Field count and positions of the frequency, the PIDs and the service id per system.
struct ChannelsLayout
{
    int fields, video, audio, service_id;
};

ChannelsLayout layout_of(DeliverySystem system)
{
    switch (system)
    {
    case DeliverySystem::DVB_T: return {13, 10, 11, 12};
    case DeliverySystem::DVB_C: return {9, 6, 7, 8};
    case DeliverySystem::DVB_S: return {8, 5, 6, 7};
    case DeliverySystem::ATSC:
    case DeliverySystem::DVB_T2:  // no zap format
    case DeliverySystem::DVB_S2: break;
    }
    return {6, 3, 4, 5};
}

void expect_channels_line(const NetworkPlan& n, const TransponderPlan& t, const ServicePlan& s, const std::string& text)
{
    ChannelsConfLine line(text);
    ChannelsLayout layout = layout_of(n.system);
    ASSERT_EQ(layout.fields, line.get_count());
    EXPECT_EQ(s.get_display_name(), line.get_text(0).raw());
    // DVB-S lines give MHz, the plan kHz.
    EXPECT_EQ((int)(n.system == DeliverySystem::DVB_S ? t.frequency / 1000 : t.frequency), line.get_int(1));
    EXPECT_EQ(s.video == VideoCodec::NONE ? 0 : s.get_video_pid(), line.get_int(layout.video));
    EXPECT_EQ(s.audio.empty() ? 0 : s.get_audio_pid(0), line.get_int(layout.audio));
    EXPECT_EQ(s.service_id, line.get_int(layout.service_id));
    if (n.system == DeliverySystem::DVB_T)
    {
        EXPECT_EQ(t.inversion, line.get_inversion(2));
        EXPECT_EQ(t.bandwidth, line.get_bandwidth(3));
        EXPECT_EQ(t.constellation, line.get_modulation(6));
        EXPECT_EQ(t.guard_interval, line.get_guard_interval(8));
    }
    else if (n.system == DeliverySystem::DVB_C)
        EXPECT_EQ(t.modulation, line.get_modulation(5));
    else if (n.system == DeliverySystem::DVB_S)
        EXPECT_EQ(t.polarisation == 'V' ? 1 : 0, line.get_polarisation(2));
    else
    {
        EXPECT_EQ(t.modulation, line.get_modulation(2));
        // azap knows VSB only as "8VSB" and "16VSB".
        const char* const zap_names[] = {"8VSB", "16VSB"};
        if (t.modulation == VSB_8 || t.modulation == VSB_16)
        {
            EXPECT_EQ(zap_names[t.modulation - VSB_8], line.get_text(2).raw());
        }
    }
}

TEST(SampleMuxFiles, TuningFilesReadBackWithTheScannersReaders)
{
    SampleSet samples("dvb-t,dvb-c,dvb-s,atsc", SAMPLE_BASE_TIME, 2);
    for (const std::string& name : get_default_network_names())
    {
        SCOPED_TRACE(name);
        NetworkPlan n = make_network_plan(name);
        std::vector<std::string> tuning = data_lines(samples.read_text(name + "/initial-tuning"));
        ASSERT_EQ(n.transponders.size(), tuning.size());
        for (size_t i = 0; i < tuning.size(); i++)
            expect_initial_tuning_line(n, n.transponders[i], tuning[i]);
        std::vector<std::string> channels = data_lines(samples.read_text(name + "/channels.conf"));
        size_t index = 0;
        for (const TransponderPlan& t : n.transponders)
            for (const ServicePlan& s : t.services)
            {
                ASSERT_LT(index, channels.size());
                expect_channels_line(n, t, s, channels[index++]);
            }
        EXPECT_EQ(index, channels.size());
    }
}

dvb_frontend_parameters tuning_of(const NetworkPlan& n, const TransponderPlan& t)
{
    dvb_frontend_parameters p{};
    p.frequency = t.frequency;
    p.inversion = (fe_spectral_inversion_t)t.inversion;
    if (n.system == DeliverySystem::DVB_T)
    {
        p.u.ofdm.bandwidth = (fe_bandwidth_t)t.bandwidth;
        p.u.ofdm.code_rate_HP = (fe_code_rate_t)t.code_rate_HP;
        p.u.ofdm.code_rate_LP = (fe_code_rate_t)t.code_rate_LP;
        p.u.ofdm.constellation = (fe_modulation_t)t.constellation;
        p.u.ofdm.transmission_mode = (fe_transmit_mode_t)t.transmission_mode;
        p.u.ofdm.guard_interval = (fe_guard_interval_t)t.guard_interval;
        p.u.ofdm.hierarchy_information = (fe_hierarchy_t)t.hierarchy;
    }
    else if (n.system == DeliverySystem::DVB_C)
    {
        p.u.qam.symbol_rate = t.symbol_rate;
        p.u.qam.fec_inner = (fe_code_rate_t)t.fec_inner;
        p.u.qam.modulation = (fe_modulation_t)t.modulation;
    }
    else if (n.system == DeliverySystem::DVB_S)
    {
        // A universal LNB: the low band below 11.7 GHz.
        p.frequency = t.frequency - (t.frequency < 11700000 ? 9750000 : 10600000);
        p.u.qpsk.symbol_rate = t.symbol_rate;
        p.u.qpsk.fec_inner = (fe_code_rate_t)t.fec_inner;
    }
    else
        p.u.vsb.modulation = (fe_modulation_t)t.modulation;
    return p;
}

// What a satellite receiver sends its LNB before tuning: 13 V for vertical,
// 18 V for horizontal, the 22 kHz tone for the high band.
void set_lnb(int frontend, const TransponderPlan& t)
{
    ASSERT_EQ(0, ioctl(frontend, FE_SET_VOLTAGE, t.polarisation == 'V' ? SEC_VOLTAGE_13 : SEC_VOLTAGE_18));
    ASSERT_EQ(0, ioctl(frontend, FE_SET_TONE, t.frequency < 11700000 ? SEC_TONE_OFF : SEC_TONE_ON));
}

dtv_property property(uint32_t command, uint32_t value)
{
    dtv_property p{};
    p.cmd = command;
    p.u.data = value;
    return p;
}

// Through the DVBv5 properties, as a receiver tunes DVB-T2 and DVB-S2: the
// delivery system, the PLP or input stream, for DVB-S2 the constellation.
void tune_second_generation(int frontend, const NetworkPlan& n, const TransponderPlan& t)
{
    std::vector<dtv_property> list{property(DTV_CLEAR, 0)};
    if (n.system == DeliverySystem::DVB_T2)
        list.insert(list.end(), {property(DTV_DELIVERY_SYSTEM, SYS_DVBT2), property(DTV_FREQUENCY, t.frequency),
                                    property(DTV_BANDWIDTH_HZ, 8000000)});
    else
    {
        bool high = t.frequency >= 11700000;
        list.insert(list.end(), {property(DTV_DELIVERY_SYSTEM, SYS_DVBS2),
                                    property(DTV_VOLTAGE, t.polarisation == 'V' ? SEC_VOLTAGE_13 : SEC_VOLTAGE_18),
                                    property(DTV_TONE, high ? SEC_TONE_ON : SEC_TONE_OFF),
                                    property(DTV_FREQUENCY, t.frequency - (high ? 10600000 : 9750000)),
                                    property(DTV_SYMBOL_RATE, t.symbol_rate), property(DTV_MODULATION, PSK_8)});
    }
    list.push_back(property(DTV_STREAM_ID, t.stream_id >= 0 ? (uint32_t)t.stream_id : NO_STREAM_ID_FILTER));
    list.push_back(property(DTV_TUNE, 0));
    dtv_properties properties{(uint32_t)list.size(), list.data()};
    ASSERT_EQ(0, ioctl(frontend, FE_SET_PROPERTY, &properties)) << strerror(errno);
}

class SampleMuxVirtualDvb : public testing::TestWithParam<std::string>
{
};

TEST_P(SampleMuxVirtualDvb, ConfigurationMountsAndEveryTransponderLocksWithItsPat)
{
    NetworkPlan n = make_network_plan(GetParam());
    SampleSet samples(GetParam(), SAMPLE_BASE_TIME, 2);
    VirtualAdapter::Files files;
    for (const TransponderPlan& t : n.transponders)
        files[t.get_file_name()] = samples.read(n.name + "/" + t.get_file_name());
    VirtualAdapter adapter(samples.read_text(n.name + "/virtual-dvb.conf"), files, true);
    Fd frontend(adapter.get_device(0, "frontend0"), O_RDWR);
    ASSERT_TRUE(frontend.ok()) << strerror(frontend.open_error());
    for (const TransponderPlan& t : n.transponders)
    {
        SCOPED_TRACE(t.name);
        if (n.is_second_generation())
            tune_second_generation(frontend, n, t);
        else
        {
            if (n.system == DeliverySystem::DVB_S)
                set_lnb(frontend, t);
            dvb_frontend_parameters p = tuning_of(n, t);
            ASSERT_EQ(0, ioctl(frontend, FE_SET_FRONTEND, &p)) << strerror(errno);
        }
        ASSERT_TRUE(wait_for_lock(frontend));
        Fd demux(adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
        ASSERT_TRUE(demux.ok());
        ASSERT_EQ(0, set_section_filter(demux, 0x0000, 0x00, 0xFF, DMX_IMMEDIATE_START | DMX_CHECK_CRC));
        Bytes pat = read_after_poll(demux, 4096);
        ASSERT_GE(pat.size(), 12u);
        EXPECT_EQ(t.transport_stream_id, pat[3] << 8 | pat[4]);
        std::vector<int> programs;
        for (size_t i = 8; i + 4 + 4 <= pat.size(); i += 4)
            programs.push_back(pat[i] << 8 | pat[i + 1]);
        std::vector<int> planned;
        for (const ServicePlan& s : t.services)
            planned.push_back(s.service_id);
        EXPECT_EQ(planned, programs);
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, SampleMuxVirtualDvb,
    testing::Values("dvb-t", "dvb-c", "dvb-s", "atsc", "dvb-t2", "dvb-s2"),
    [](const testing::TestParamInfo<std::string>& info) {
        std::string name = info.param;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

TEST(SampleMuxGenerator, SameBaseTimeGivesTheSameStreams)
{
    // HEVC and AAC come from encoders of their own: they too must repeat themselves.
    SampleSet first("dvb-c,dvb-t2", SAMPLE_BASE_TIME, 2);
    SampleSet second("dvb-c,dvb-t2", SAMPLE_BASE_TIME, 2);
    for (const std::string network : {"dvb-c", "dvb-t2"})
        for (const TransponderPlan& t : make_network_plan(network).transponders)
        {
            std::string file = network + "/" + t.get_file_name();
            EXPECT_TRUE(first.read(file) == second.read(file)) << file;
        }
}

TEST(SampleMuxGenerator, RefusesBadOptionsWithAClearMessage)
{
    const std::string program = QUIVA_BINARY_DIR "/tools/sample-mux/quiva-sample-mux";
    const struct
    {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "--output is required"},
        {{"--output", "/tmp", "--networks", "dvb-t,dvb-x"}, "unknown network 'dvb-x'"},
        {{"--output", "/tmp", "--seconds", "0.5"}, "--seconds must be between 2 and 120"},
        {{"--output", "/proc/quiva-sample-mux", "--networks", "atsc"}, "cannot create /proc/quiva-sample-mux/atsc"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        std::vector<std::string> arguments{program};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::string output;
        EXPECT_NE(0, run_program(arguments, output));
        EXPECT_NE(std::string::npos, output.find(c.message)) << output;
    }
}

}
