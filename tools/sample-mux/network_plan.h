#ifndef QUIVA_SAMPLE_MUX_NETWORK_PLAN_H
#define QUIVA_SAMPLE_MUX_NETWORK_PLAN_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sample-mux/dvb_text.h"

// What the generator puts on the air: networks of transponders carrying
// services. Everything else (streams, tables, tuning files) is derived from
// this model, and the tests compare what they decode against it.

enum class DeliverySystem { DVB_T, DVB_C, DVB_S, ATSC, DVB_T2, DVB_S2 };
enum class VideoCodec { NONE, MPEG2, H264, HEVC };
enum class AudioCodec { MP2, AC3, EAC3, AAC };
enum class ServiceKind { TELEVISION, RADIO, DATA };

struct AudioTrack
{
    std::string language;  // ISO 639-2, three letters
    AudioCodec codec = AudioCodec::MP2;
    int tone_hz = 440;
};

struct ServicePlan
{
    uint16_t service_id = 0;  // DVB service_id, ATSC program_number
    std::string name;         // UTF-8; empty: the service has no name
    DvbCharset name_charset = DvbCharset::DEFAULT;
    std::string provider = "Quiva Sample";
    ServiceKind kind = ServiceKind::TELEVISION;
    VideoCodec video = VideoCodec::MPEG2;
    std::vector<AudioTrack> audio;
    std::string subtitle_language;  // DVB subtitle descriptor when set
    std::string teletext_language;  // teletext descriptor when set
    bool pcr_on_own_pid = false;
    // ATSC only
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t source_id = 0;
    std::string short_name;  // TVCT short name, at most 7 characters

    uint16_t get_pmt_pid() const { return 0x100 + (service_id & 0xFF) * 0x10; }
    uint16_t get_video_pid() const { return get_pmt_pid() + 1; }
    uint16_t get_audio_pid(size_t track) const { return get_pmt_pid() + 2 + (uint16_t)track; }
    uint16_t get_subtitle_pid() const { return get_pmt_pid() + 0x8; }
    uint16_t get_teletext_pid() const { return get_pmt_pid() + 0x9; }
    uint16_t get_data_pid() const { return get_pmt_pid() + 0xA; }
    uint16_t get_own_pcr_pid() const { return get_pmt_pid() + 0xF; }
    uint16_t get_pcr_pid() const;
    // DVB service_type (EN 300 468 table 87) or ATSC service_type (A/65 table 6.7).
    uint8_t get_service_type(bool atsc) const;
    // The name shown in the picture, channels.conf and the TVCT when set.
    std::string get_display_name() const;
};

// Tuning values are the kernel's enumeration values (linux/dvb/frontend.h).
struct TransponderPlan
{
    std::string name;  // file stem and virtual-dvb transponder name
    uint16_t transport_stream_id = 0;
    uint32_t frequency = 0;  // Hz; DVB-S: kHz
    int inversion = 2;       // INVERSION_AUTO
    int bandwidth = 0;
    int code_rate_HP = 9;
    int code_rate_LP = 9;
    int constellation = 6;
    int transmission_mode = 2;
    int guard_interval = 4;
    int hierarchy = 0;
    int modulation = 6;
    uint32_t symbol_rate = 0;
    int fec_inner = 9;
    char polarisation = 'H';
    int satellite = 0;
    // Second generation: the PLP (DVB-T2) or input stream (DVB-S2), -1 for a
    // transponder of one; DVB-S2 roll-off and pilots as kernel values.
    int stream_id = -1;
    int rolloff = 3;  // ROLLOFF_AUTO
    int pilot = 2;    // PILOT_AUTO
    std::vector<ServicePlan> services;

    std::string get_file_name() const { return name + ".ts"; }
};

struct NetworkPlan
{
    std::string name;  // folder name: dvb-t, dvb-c, dvb-s, atsc, dvb-t2, dvb-s2
    DeliverySystem system = DeliverySystem::DVB_T;
    uint16_t network_id = 0;
    uint16_t original_network_id = 0;
    std::string network_name;
    uint16_t orbital_position = 0x0192;  // DVB-S, BCD tenths of a degree east
    std::vector<TransponderPlan> transponders;

    uint16_t t2_system_id = 0;           // DVB-T2
    bool is_atsc() const { return system == DeliverySystem::ATSC; }
    bool is_terrestrial() const { return system == DeliverySystem::DVB_T || system == DeliverySystem::DVB_T2; }
    bool is_satellite() const { return system == DeliverySystem::DVB_S || system == DeliverySystem::DVB_S2; }
    bool is_second_generation() const
    {
        return system == DeliverySystem::DVB_T2 || system == DeliverySystem::DVB_S2;
    }
};

// Every network the generator knows; the first four are its default.
const std::vector<std::string>& get_network_names();
const std::vector<std::string>& get_default_network_names();
// Throws std::invalid_argument for a name not in get_network_names().
NetworkPlan make_network_plan(const std::string& name);

#endif
