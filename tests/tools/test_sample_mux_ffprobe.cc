// ffprobe, as an independent demuxer, must find every planned programme of
// every sample transponder with the planned streams, codecs and languages,
// and ffmpeg must decode all pictures and sound without an error (a PES cut
// at the loop or mangled by the multiplexer shows up here).
#include <algorithm>
#include <gtest/gtest.h>

#include "tests/tools/test_sample_mux_support.h"
#include "tools/sample-mux/network_plan.h"

namespace
{

using Probe = std::map<std::string, std::string>;

// "video mpeg2video", "audio ac3 eng", ... sorted, as the plan means them.
std::vector<std::string> planned_streams(const ServicePlan& s)
{
    std::vector<std::string> streams;
    // at() throws for a codec without an entry, so a new codec in the plan has to be added here
    // under the name ffprobe gives it.
    static const std::map<VideoCodec, std::string> video{
        {VideoCodec::MPEG2, "mpeg2video"}, {VideoCodec::H264, "h264"}, {VideoCodec::HEVC, "hevc"}};
    static const std::map<AudioCodec, std::string> audio{
        {AudioCodec::MP2, "mp2"}, {AudioCodec::AC3, "ac3"}, {AudioCodec::EAC3, "eac3"}, {AudioCodec::AAC, "aac"}};
    if (s.video != VideoCodec::NONE)
        streams.push_back("video " + video.at(s.video));
    for (const AudioTrack& a : s.audio)
        streams.push_back("audio " + audio.at(a.codec) + " " + a.language);
    if (!s.subtitle_language.empty())
        streams.push_back("subtitle dvb_subtitle " + s.subtitle_language);
    if (!s.teletext_language.empty())
        streams.push_back("subtitle dvb_teletext " + s.teletext_language);
    // A data service counts as one extra stream that ffprobe cannot identify, listed without a
    // language.
    if (s.kind == ServiceKind::DATA)
        streams.push_back("unknown unknown");
    // Both lists are sorted, so the order of streams in the programme does not matter. Duplicates
    // stay, so two equal audio tracks must be found twice.
    std::sort(streams.begin(), streams.end());
    return streams;
}

// The probe is a flat map with keys such as "programs.program.0.program_num". The index runs up
// from 0 to the first gap, and the result is the prefix with its final dot, ready for a field name
// to be appended. An empty result means the programme is not listed.
std::string find_program(const Probe& probe, uint16_t program_number)
{
    for (int i = 0; probe.count("programs.program." + std::to_string(i) + ".program_num"); i++)
    {
        std::string prefix = "programs.program." + std::to_string(i) + ".";
        if (probe.at(prefix + "program_num") == std::to_string(program_number))
            return prefix;
    }
    return "";
}

std::vector<std::string> probed_streams(const Probe& probe, const std::string& program)
{
    std::vector<std::string> streams;
    for (int i = 0; probe.count(program + "streams.stream." + std::to_string(i) + ".codec_type"); i++)
    {
        std::string prefix = program + "streams.stream." + std::to_string(i) + ".";
        std::string text = probe.at(prefix + "codec_type") + " " + probe.at(prefix + "codec_name");
        // Without a language tag the text stays at two words, which is what the plan expects of
        // video and data streams.
        if (probe.count(prefix + "tags.language"))
            text += " " + probe.at(prefix + "tags.language");
        streams.push_back(text);
    }
    std::sort(streams.begin(), streams.end());
    return streams;
}

class SampleMuxProbe : public testing::TestWithParam<std::string>
{
};

TEST_P(SampleMuxProbe, EveryProgrammeHasItsStreamsAndLanguagesAndDecodes)
{
    NetworkPlan network = make_network_plan(GetParam());
    SampleSet samples(GetParam());
    for (const TransponderPlan& t : network.transponders)
    {
        std::string path = samples.get_path(network.name + "/" + t.get_file_name());
        // decode_errors must return an empty text. EXPECT lets the stream check go on after a
        // decoding error, so one run reports both.
        EXPECT_EQ("", decode_errors(path)) << t.name;
        Probe probe = probe_programs(path);
        for (const ServicePlan& s : t.services)
        {
            SCOPED_TRACE(t.name + " service " + std::to_string(s.service_id));
            std::string program = find_program(probe, s.service_id);
            // An empty prefix would make the lookups below search from the top of the map, so the
            // test for this network ends here.
            ASSERT_FALSE(program.empty()) << "ffprobe does not list the programme";
            EXPECT_EQ(planned_streams(s), probed_streams(probe, program));
            if (s.kind != ServiceKind::DATA)
            {
                // A missing key reads as an empty string, which never equals a number and so
                // fails.
                EXPECT_EQ(std::to_string(s.get_pcr_pid()), probe[program + "pcr_pid"]);
            }
            // ffmpeg decodes the SDT's character tables itself: a second reader of our prefixes.
            if (!network.is_atsc() && !s.name.empty())
            {
                EXPECT_EQ(s.name, probe[program + "tags.service_name"]);
            }
        }
    }
}

// Unlike the DVB table tests this list includes "atsc", since streams, languages and PCR are
// checked the same way for every network.
INSTANTIATE_TEST_SUITE_P(Networks, SampleMuxProbe, testing::Values("dvb-t", "dvb-c", "dvb-s", "atsc", "dvb-t2", "dvb-s2"),
    [](const testing::TestParamInfo<std::string>& info) {
        std::string name = info.param;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

}
