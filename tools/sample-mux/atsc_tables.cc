#include "tools/sample-mux/atsc_tables.h"

#include <glib.h>
#include <stdexcept>

#include "tools/sample-mux/atsc_text.h"
#include "tools/sample-mux/dvbpsi_sections.h"
#include "tools/sample-mux/psi_tables.h"

namespace
{

const int SLOT_SECONDS = 3 * 3600;

}

std::vector<AtscString> get_atsc_title_strings(const GuideEvent& event)
{
    const std::string& english = event.texts.size() > 1 ? event.texts[1].title : event.texts.at(0).title;
    switch (event.event_id % 3)
    {
    case 0: return {{"eng", {{english, true}}}};
    case 1: return {{"eng", {{english, true}}}, {"spa", {{"Programa " + std::to_string(event.event_id), false}}}};
    default: return {{"eng", {{"Live: ", false}, {english, true}}}};
    }
}

namespace
{

Bytes utf16_short_name(const std::string& name)
{
    gsize written = 0;
    gchar* converted = g_convert(name.data(), (gssize)name.size(), "UTF-16BE", "UTF-8", nullptr, &written, nullptr);
    if (!converted || written > 14)
    {
        g_free(converted);
        throw std::invalid_argument("TVCT short name must be at most 7 characters: " + name);
    }
    Bytes out(converted, converted + written);
    g_free(converted);
    out.resize(14, 0);
    return out;
}

// Service location descriptor (A/65 6.9.5): the PIDs a receiver needs without the PMT.
Bytes service_location(const ServicePlan& service)
{
    Bytes body;
    put_u16(body, 0xE000 | service.get_pcr_pid());
    Bytes elements;
    int count = 0;
    if (service.video != VideoCodec::NONE)
    {
        put_u8(elements, get_video_stream_type(service.video));
        put_u16(elements, 0xE000 | service.get_video_pid());
        put_u24(elements, 0);
        count++;
    }
    for (size_t track = 0; track < service.audio.size(); track++)
    {
        put_u8(elements, get_audio_stream_type(service.audio[track].codec, true));
        put_u16(elements, 0xE000 | service.get_audio_pid(track));
        put_text(elements, service.audio[track].language);
        count++;
    }
    put_u8(body, count);
    put_bytes(body, elements);
    return make_descriptor(0xA1, body);
}

Bytes channel_entry(const TransponderPlan& transponder, const ServicePlan& service)
{
    Bytes out = utf16_short_name(service.short_name);
    put_u24(out, 0xF00000 | (uint32_t)service.major << 10 | service.minor);
    put_u8(out, 0x04);  // modulation_mode: 8-VSB
    put_u32(out, 0);    // carrier_frequency: deprecated
    put_u16(out, transponder.transport_stream_id);
    put_u16(out, service.service_id);
    // ETM_location 0, not access controlled, not hidden, hide_guide 0, reserved bits set.
    put_u16(out, 0x3 << 10 | 0x7 << 6 | service.get_service_type(true));
    put_u16(out, service.source_id);
    Bytes descriptors = make_descriptor(0xA0, make_multiple_string({{"eng", {{service.name, false}}}}));
    if (service.kind != ServiceKind::DATA)
        put_bytes(descriptors, service_location(service));
    put_u16(out, 0xFC00 | (unsigned)descriptors.size());
    put_bytes(out, descriptors);
    return out;
}

Bytes event_entry(const GuideEvent& event)
{
    Bytes out;
    put_u16(out, 0xC000 | (event.event_id & 0x3FFF));
    put_u32(out, to_gps_seconds(event.start));
    put_u24(out, 0xC00000 | (event.duration & 0xFFFFF));  // no ETM
    Bytes title = make_atsc_title(event);
    put_u8(out, (unsigned)title.size());
    put_bytes(out, title);
    put_u16(out, 0xF000);  // no descriptors
    return out;
}

}

uint16_t get_atsc_eit_pid(int index)
{
    return (uint16_t)(0x1D00 + index);
}

uint32_t to_gps_seconds(time_t utc)
{
    return (uint32_t)(utc - 315964800 + GPS_UTC_OFFSET);
}

Bytes make_psip_section(uint8_t table_id, uint16_t extension, uint8_t version, const Bytes& body)
{
    size_t length = 5 + body.size() + 4;
    if (length > 1021)
        throw std::length_error("PSIP section too long");
    Bytes out;
    put_u8(out, table_id);
    put_u16(out, 0xF000 | (unsigned)length);  // syntax and private indicators set
    put_u16(out, extension);
    put_u8(out, 0xC1 | (version & 0x1F) << 1);
    put_u8(out, 0);  // section_number
    put_u8(out, 0);  // last_section_number
    put_bytes(out, body);
    put_u32(out, 0);
    update_crc(out);
    return out;
}

Sections make_stt_sections(time_t now)
{
    Bytes body;
    put_u8(body, 0);  // protocol_version
    put_u32(body, to_gps_seconds(now));
    put_u8(body, GPS_UTC_OFFSET);
    put_u16(body, 0x6000);  // not in daylight saving time
    return {make_psip_section(0xCD, 0, 0, body)};
}

Sections make_mgt_sections(const Sections& tvct, const std::vector<Sections>& eits)
{
    auto size_of = [](const Sections& sections) {
        uint32_t size = 0;
        for (const Bytes& s : sections)
            size += (uint32_t)s.size();
        return size;
    };
    Bytes entries;
    auto add = [&](uint16_t type, uint16_t pid, uint32_t bytes) {
        put_u16(entries, type);
        put_u16(entries, 0xE000 | pid);
        put_u8(entries, 0xE0);  // version 0
        put_u32(entries, bytes);
        put_u16(entries, 0xF000);
    };
    add(0x0000, PSIP_BASE_PID, size_of(tvct));
    for (size_t k = 0; k < eits.size(); k++)
        add((uint16_t)(0x0100 + k), get_atsc_eit_pid((int)k), size_of(eits[k]));
    Bytes body;
    put_u8(body, 0);
    put_u16(body, (unsigned)(1 + eits.size()));
    put_bytes(body, entries);
    put_u16(body, 0xF000);
    return {make_psip_section(0xC7, 0, 0, body)};
}

Sections make_tvct_sections(const TransponderPlan& transponder)
{
    Bytes body;
    put_u8(body, 0);
    put_u8(body, (unsigned)transponder.services.size());
    for (const ServicePlan& service : transponder.services)
        put_bytes(body, channel_entry(transponder, service));
    put_u16(body, 0xFC00);
    return {make_psip_section(0xC8, transponder.transport_stream_id, 0, body)};
}

Sections make_atsc_eit_sections(const TransponderPlan& transponder, const std::vector<std::vector<GuideEvent>>& guides,
    time_t now, int index)
{
    time_t slot_start = now / SLOT_SECONDS * SLOT_SECONDS + (time_t)index * SLOT_SECONDS;
    time_t slot_end = slot_start + SLOT_SECONDS;
    Sections sections;
    for (size_t i = 0; i < transponder.services.size(); i++)
    {
        const ServicePlan& service = transponder.services[i];
        if (service.kind == ServiceKind::DATA)
            continue;
        Bytes events;
        int count = 0;
        for (const GuideEvent& event : guides.at(i))
            if (event.start < slot_end && event.start + (time_t)event.duration > slot_start)
            {
                put_bytes(events, event_entry(event));
                count++;
            }
        Bytes body;
        put_u8(body, 0);
        put_u8(body, count);
        put_bytes(body, events);
        sections.push_back(make_psip_section(0xCB, service.source_id, 0, body));
    }
    return sections;
}

Bytes make_atsc_title(const GuideEvent& event)
{
    return make_multiple_string(get_atsc_title_strings(event));
}

std::string get_atsc_title_text(const GuideEvent& event)
{
    std::string text;
    for (const AtscString& string : get_atsc_title_strings(event))
        for (const AtscSegment& segment : string.segments)
            text += segment.text;
    return text;
}
