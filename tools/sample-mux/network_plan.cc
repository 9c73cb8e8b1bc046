#include "tools/sample-mux/network_plan.h"

#include <linux/dvb/frontend.h>
#include <stdexcept>

uint16_t ServicePlan::get_pcr_pid() const
{
    if (pcr_on_own_pid)
        return get_own_pcr_pid();
    if (kind == ServiceKind::TELEVISION)
        return get_video_pid();
    if (kind == ServiceKind::RADIO)
        return get_audio_pid(0);
    return 0x1FFF;  // a data service carries no clock
}

uint8_t ServicePlan::get_service_type(bool atsc) const
{
    if (atsc)
        return kind == ServiceKind::TELEVISION ? 0x02 : kind == ServiceKind::RADIO ? 0x03 : 0x04;
    if (kind == ServiceKind::RADIO)
        return 0x02;
    if (kind == ServiceKind::DATA)
        return 0x0C;
    if (video == VideoCodec::HEVC)
        return 0x1F;  // HEVC digital television
    return video == VideoCodec::H264 ? 0x16 : 0x01;
}

std::string ServicePlan::get_display_name() const
{
    if (!name.empty())
        return name;
    char text[16];
    snprintf(text, sizeof(text), "[%04x]", service_id);
    return text;
}

namespace
{

NetworkPlan network(const std::string& name, DeliverySystem system, uint16_t network_id, uint16_t original_network_id,
    const std::string& network_name)
{
    NetworkPlan n;
    n.name = name;
    n.system = system;
    n.network_id = network_id;
    n.original_network_id = original_network_id;
    n.network_name = network_name;
    return n;
}

ServicePlan television(uint16_t id, const std::string& name, DvbCharset charset, VideoCodec video,
    std::vector<AudioTrack> audio)
{
    ServicePlan service;
    service.service_id = id;
    service.name = name;
    service.name_charset = charset;
    service.video = video;
    service.audio = std::move(audio);
    return service;
}

ServicePlan radio(uint16_t id, const std::string& name, DvbCharset charset, AudioTrack track)
{
    ServicePlan service = television(id, name, charset, VideoCodec::NONE, {track});
    service.kind = ServiceKind::RADIO;
    return service;
}

// The full-featured service: H.264, two languages (the second AC-3),
// subtitles, teletext and a clock on a PID of its own.
ServicePlan feature_service(uint16_t id, const std::string& name, DvbCharset charset, int tone)
{
    ServicePlan service = television(id, name, charset, VideoCodec::H264,
        {{"deu", AudioCodec::MP2, tone}, {"eng", AudioCodec::AC3, tone * 3 / 2}});
    service.subtitle_language = "deu";
    service.teletext_language = "deu";
    service.pcr_on_own_pid = true;
    return service;
}

TransponderPlan transponder(const std::string& name, uint16_t ts_id, uint32_t frequency)
{
    TransponderPlan t;
    t.name = name;
    t.transport_stream_id = ts_id;
    t.frequency = frequency;
    return t;
}

TransponderPlan terrestrial(const std::string& name, uint16_t ts_id, uint32_t frequency)
{
    TransponderPlan t = transponder(name, ts_id, frequency);
    t.bandwidth = BANDWIDTH_8_MHZ;
    t.code_rate_HP = FEC_2_3;
    t.code_rate_LP = FEC_AUTO;
    t.constellation = QAM_64;
    t.transmission_mode = TRANSMISSION_MODE_8K;
    t.guard_interval = GUARD_INTERVAL_1_4;
    t.hierarchy = HIERARCHY_NONE;
    return t;
}

NetworkPlan dvb_t()
{
    NetworkPlan n = network("dvb-t", DeliverySystem::DVB_T, 0x3001, 0x2301, "Quiva Terrestrisch");
    TransponderPlan t1 = terrestrial("T578", 0x0101, 578000000);
    t1.services = {
        television(0x0111, "Quiva Eins", DvbCharset::DEFAULT, VideoCodec::MPEG2, {{"deu", AudioCodec::MP2, 440}}),
        feature_service(0x0112, "Quiva Zwei HD", DvbCharset::LATIN1, 550),
        radio(0x0113, "Quiva Klassik Radio", DvbCharset::LATIN1, {"deu", AudioCodec::MP2, 660}),
        television(0x0114, "Česká Quiva", DvbCharset::LATIN2, VideoCodec::MPEG2, {{"ces", AudioCodec::MP2, 770}}),
    };
    TransponderPlan t2 = terrestrial("T586", 0x0102, 586000000);
    t2.services = {
        television(0x0121, "Türk Quiva", DvbCharset::LATIN5, VideoCodec::H264, {{"tur", AudioCodec::MP2, 880}}),
        television(0x0122, "Квива Россия", DvbCharset::CYRILLIC, VideoCodec::MPEG2, {{"rus", AudioCodec::MP2, 990}}),
        television(0x0123, "", DvbCharset::DEFAULT, VideoCodec::MPEG2, {{"deu", AudioCodec::MP2, 330}}),
    };
    n.transponders = {t1, t2};
    return n;
}

TransponderPlan cable(const std::string& name, uint16_t ts_id, uint32_t frequency)
{
    TransponderPlan t = transponder(name, ts_id, frequency);
    t.symbol_rate = 6900000;
    t.modulation = QAM_64;
    t.fec_inner = FEC_NONE;
    return t;
}

NetworkPlan dvb_c()
{
    NetworkPlan n = network("dvb-c", DeliverySystem::DVB_C, 0x3002, 0x2302, "Quiva Kabel");
    TransponderPlan c1 = cable("C346", 0x0201, 346000000);
    c1.services = {
        television(0x0211, "Quiva Kabel Eins", DvbCharset::DEFAULT, VideoCodec::MPEG2, {{"deu", AudioCodec::MP2, 440}}),
        feature_service(0x0212, "Ελληνικό Quiva", DvbCharset::GREEK, 500),
        radio(0x0213, "Quiva Kabel Radio", DvbCharset::DEFAULT, {"deu", AudioCodec::MP2, 620}),
    };
    TransponderPlan c2 = cable("C354", 0x0202, 354000000);
    c2.modulation = QAM_256;
    c2.services = {
        television(0x0221, "Quiva Kabel Drei", DvbCharset::LATIN1, VideoCodec::H264, {{"fra", AudioCodec::MP2, 740}}),
    };
    n.transponders = {c1, c2};
    return n;
}

TransponderPlan satellite(const std::string& name, uint16_t ts_id, uint32_t frequency_khz, char polarisation)
{
    TransponderPlan t = transponder(name, ts_id, frequency_khz);
    t.polarisation = polarisation;
    t.symbol_rate = 27500000;
    t.fec_inner = FEC_3_4;
    t.modulation = QPSK;
    return t;
}

NetworkPlan dvb_s()
{
    NetworkPlan n = network("dvb-s", DeliverySystem::DVB_S, 0x3003, 0x2303, "Quiva Satellit");
    TransponderPlan s1 = satellite("S11727V", 0x0301, 11727000, 'V');
    s1.services = {
        television(0x0311, "Quiva Sat Eins", DvbCharset::DEFAULT, VideoCodec::MPEG2, {{"deu", AudioCodec::MP2, 450}}),
        feature_service(0x0312, "Quiva Sat Ünicode", DvbCharset::UNICODE_BMP, 560),
        radio(0x0313, "Quiva Sat Radio", DvbCharset::LATIN1, {"eng", AudioCodec::MP2, 670}),
    };
    TransponderPlan s2 = satellite("S12188H", 0x0302, 12188000, 'H');
    s2.services = {
        television(0x0321, "Quiva Sat Zwei", DvbCharset::LATIN1, VideoCodec::H264, {{"ita", AudioCodec::MP2, 780}}),
    };
    n.transponders = {s1, s2};
    return n;
}

// A German-style DVB-T2 HD multiplex: 32K, 256-QAM, two PLPs on one
// frequency, HEVC pictures with E-AC-3 and AAC sound.
TransponderPlan second_generation_terrestrial(const std::string& name, uint16_t ts_id, int plp)
{
    TransponderPlan t = terrestrial(name, ts_id, 690000000);
    t.constellation = QAM_256;
    t.transmission_mode = TRANSMISSION_MODE_32K;
    t.guard_interval = GUARD_INTERVAL_19_256;
    t.code_rate_HP = FEC_2_3;
    t.code_rate_LP = FEC_NONE;
    t.stream_id = plp;
    return t;
}

NetworkPlan dvb_t2()
{
    NetworkPlan n = network("dvb-t2", DeliverySystem::DVB_T2, 0x3005, 0x2305, "Quiva T2 HD");
    n.t2_system_id = 0x8001;
    TransponderPlan p0 = second_generation_terrestrial("T690P0", 0x0501, 0);
    p0.services = {
        television(0x0511, "Quiva Eins HD", DvbCharset::DEFAULT, VideoCodec::HEVC,
            {{"deu", AudioCodec::EAC3, 440}, {"eng", AudioCodec::AAC, 660}}),
        television(0x0512, "Quiva Zwei HD", DvbCharset::LATIN1, VideoCodec::HEVC, {{"deu", AudioCodec::AAC, 550}}),
    };
    TransponderPlan p1 = second_generation_terrestrial("T690P1", 0x0502, 1);
    p1.services = {
        television(0x0521, "Quiva Drei HD", DvbCharset::LATIN5, VideoCodec::HEVC, {{"deu", AudioCodec::EAC3, 770}}),
        radio(0x0522, "Quiva Welle", DvbCharset::DEFAULT, {"deu", AudioCodec::AAC, 880}),
    };
    n.transponders = {p0, p1};
    return n;
}

// DVB-S2: 8PSK, roll-off 0.20, pilots; one transponder carries two input
// streams, of which the sample is the second. One transponder in each band
// of a universal LNB, so the tone is switched between them.
TransponderPlan second_generation_satellite(const std::string& name, uint16_t ts_id, uint32_t frequency_khz,
    char polarisation)
{
    TransponderPlan t = satellite(name, ts_id, frequency_khz, polarisation);
    t.modulation = PSK_8;
    t.fec_inner = FEC_2_3;
    t.rolloff = ROLLOFF_20;
    t.pilot = PILOT_ON;
    return t;
}

NetworkPlan dvb_s2()
{
    NetworkPlan n = network("dvb-s2", DeliverySystem::DVB_S2, 0x3006, 0x2306, "Quiva Satellit HD");
    TransponderPlan s1 = second_generation_satellite("S11954H", 0x0601, 11954000, 'H');
    s1.services = {
        television(0x0611, "Quiva Sat HD", DvbCharset::DEFAULT, VideoCodec::H264,
            {{"deu", AudioCodec::MP2, 450}, {"eng", AudioCodec::EAC3, 675}}),
        television(0x0612, "Quiva Sat UHD", DvbCharset::LATIN2, VideoCodec::HEVC, {{"deu", AudioCodec::EAC3, 560}}),
    };
    TransponderPlan s2 = second_generation_satellite("S11538V", 0x0602, 11538000, 'V');
    s2.stream_id = 1;
    s2.services = {
        television(0x0621, "Quiva Sat Mehrfach", DvbCharset::LATIN1, VideoCodec::H264, {{"deu", AudioCodec::AAC, 780}}),
    };
    n.transponders = {s1, s2};
    return n;
}

ServicePlan atsc_channel(ServicePlan service, uint16_t major, uint16_t minor, const std::string& short_name)
{
    service.major = major;
    service.minor = minor;
    service.source_id = (uint16_t)(major * 100 + minor);
    service.short_name = short_name;
    return service;
}

NetworkPlan atsc()
{
    NetworkPlan n = network("atsc", DeliverySystem::ATSC, 0, 0, "");
    TransponderPlan a1 = transponder("A177", 0x0401, 177028615);
    a1.modulation = VSB_8;
    ServicePlan main = television(0x0001, "Quiva Seven", DvbCharset::DEFAULT, VideoCodec::MPEG2,
        {{"eng", AudioCodec::AC3, 440}, {"spa", AudioCodec::AC3, 660}});
    ServicePlan second = television(0x0002, "Quiva Seven Two", DvbCharset::DEFAULT, VideoCodec::MPEG2,
        {{"eng", AudioCodec::AC3, 550}});
    second.pcr_on_own_pid = true;
    ServicePlan audio = radio(0x0003, "Quiva Seven Radio", DvbCharset::DEFAULT, {"eng", AudioCodec::AC3, 770});
    ServicePlan data = television(0x0004, "Quiva Seven Data", DvbCharset::DEFAULT, VideoCodec::NONE, {});
    data.kind = ServiceKind::DATA;
    a1.services = {atsc_channel(main, 7, 1, "QVA-7"), atsc_channel(second, 7, 2, "QVA-7B"),
        atsc_channel(audio, 7, 3, "QVA-FM"), atsc_channel(data, 7, 4, "QVA-DAT")};
    TransponderPlan a2 = a1;
    a2.name = "A183";
    a2.transport_stream_id = 0x0402;
    a2.frequency = 183028615;
    ServicePlan nine = television(0x0001, "Quiva Nine", DvbCharset::DEFAULT, VideoCodec::MPEG2,
        {{"eng", AudioCodec::AC3, 880}});
    a2.services = {atsc_channel(nine, 9, 1, "QVA-9")};
    n.transponders = {a1, a2};
    return n;
}

}

const std::vector<std::string>& get_network_names()
{
    static const std::vector<std::string> names{"dvb-t", "dvb-c", "dvb-s", "atsc", "dvb-t2", "dvb-s2"};
    return names;
}

const std::vector<std::string>& get_default_network_names()
{
    static const std::vector<std::string> names{"dvb-t", "dvb-c", "dvb-s", "atsc"};
    return names;
}

NetworkPlan make_network_plan(const std::string& name)
{
    if (name == "dvb-t")
        return dvb_t();
    if (name == "dvb-c")
        return dvb_c();
    if (name == "dvb-s")
        return dvb_s();
    if (name == "atsc")
        return atsc();
    if (name == "dvb-t2")
        return dvb_t2();
    if (name == "dvb-s2")
        return dvb_s2();
    throw std::invalid_argument("unknown network '" + name + "' (known: dvb-t, dvb-c, dvb-s, atsc, dvb-t2, dvb-s2)");
}
