#include "tools/sample-mux/psi_tables.h"

#include <stdbool.h>
#include <stdint.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/psi.h>
}

#include "tools/sample-mux/dvbpsi_sections.h"

namespace
{

void add_es_descriptor(dvbpsi_pmt_es_t* es, const Bytes& descriptor)
{
    dvbpsi_pmt_es_descriptor_add(es, descriptor[0], descriptor[1], const_cast<uint8_t*>(descriptor.data() + 2));
}

Bytes language_descriptor(const std::string& language)
{
    Bytes body;
    put_text(body, language);
    put_u8(body, 0);  // audio_type: undefined
    return make_descriptor(0x0A, body);
}

// A/52 Annex A AC-3 audio descriptor: 48 kHz, bsid 8, 96 kbit/s, mono, full service.
Bytes atsc_ac3_descriptor()
{
    return make_descriptor(0x81, {0x08, 6 << 2, 0x01 << 1 | 1});
}

void add_audio(dvbpsi_pmt_t* pmt, const ServicePlan& service, size_t track, bool atsc)
{
    const AudioTrack& audio = service.audio[track];
    dvbpsi_pmt_es_t* es =
        dvbpsi_pmt_es_add(pmt, get_audio_stream_type(audio.codec, atsc), service.get_audio_pid(track));
    if (audio.codec == AudioCodec::AC3)
        add_es_descriptor(es, atsc ? atsc_ac3_descriptor() : make_descriptor(0x6A, {0x00}));
    // EN 300 468 enhanced_AC-3_descriptor, no optional fields (ATSC says it by stream type).
    if (audio.codec == AudioCodec::EAC3 && !atsc)
        add_es_descriptor(es, make_descriptor(0x7A, {0x00}));
    add_es_descriptor(es, language_descriptor(audio.language));
}

void add_subtitles_and_teletext(dvbpsi_pmt_t* pmt, const ServicePlan& service)
{
    if (!service.subtitle_language.empty())
    {
        Bytes body;
        put_text(body, service.subtitle_language);
        put_u8(body, 0x10);  // DVB subtitles, no aspect ratio
        put_u16(body, 1);    // composition page
        put_u16(body, 1);    // ancillary page
        add_es_descriptor(dvbpsi_pmt_es_add(pmt, 0x06, service.get_subtitle_pid()), make_descriptor(0x59, body));
    }
    if (!service.teletext_language.empty())
    {
        Bytes body;
        put_text(body, service.teletext_language);
        put_u8(body, 1 << 3 | 1);  // initial page, magazine 1
        put_u8(body, 0x00);        // page 100
        add_es_descriptor(dvbpsi_pmt_es_add(pmt, 0x06, service.get_teletext_pid()), make_descriptor(0x56, body));
    }
}

}

uint8_t get_video_stream_type(VideoCodec codec)
{
    if (codec == VideoCodec::HEVC)
        return 0x24;
    return codec == VideoCodec::H264 ? 0x1B : 0x02;
}

uint8_t get_audio_stream_type(AudioCodec codec, bool atsc)
{
    switch (codec)
    {
    case AudioCodec::MP2: return 0x03;
    case AudioCodec::AAC: return 0x0F;  // ADTS
    case AudioCodec::EAC3: return atsc ? 0x87 : 0x06;
    case AudioCodec::AC3: break;
    }
    return atsc ? 0x81 : 0x06;
}

Sections make_pat_sections(const TransponderPlan& transponder)
{
    DvbpsiHandle handle;
    dvbpsi_pat_t pat;
    dvbpsi_pat_init(&pat, transponder.transport_stream_id, 0, true);
    for (const ServicePlan& service : transponder.services)
        dvbpsi_pat_program_add(&pat, service.service_id, service.get_pmt_pid());
    Sections sections = take_sections(dvbpsi_pat_sections_generate(handle.get(), &pat, 253));
    dvbpsi_pat_empty(&pat);
    return sections;
}

Sections make_pmt_sections(const ServicePlan& service, bool atsc)
{
    DvbpsiHandle handle;
    dvbpsi_pmt_t pmt;
    dvbpsi_pmt_init(&pmt, service.service_id, 0, true, service.get_pcr_pid());
    if (service.video != VideoCodec::NONE)
        dvbpsi_pmt_es_add(&pmt, get_video_stream_type(service.video), service.get_video_pid());
    for (size_t track = 0; track < service.audio.size(); track++)
        add_audio(&pmt, service, track, atsc);
    add_subtitles_and_teletext(&pmt, service);
    if (service.kind == ServiceKind::DATA)
        dvbpsi_pmt_es_add(&pmt, 0x05, service.get_data_pid());  // private sections
    Sections sections = take_sections(dvbpsi_pmt_sections_generate(handle.get(), &pmt));
    dvbpsi_pmt_empty(&pmt);
    return sections;
}
