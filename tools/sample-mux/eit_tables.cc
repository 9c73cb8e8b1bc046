#include "tools/sample-mux/eit_tables.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <stdbool.h>
#include <stdint.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/psi.h>
}

#include "tools/sample-mux/dvbpsi_sections.h"

namespace
{

// Bytes of text an extended event descriptor carries besides its header:
// 255 - number (1) - language (3) - length_of_items (1) - text length (1).
const size_t EXTENDED_TEXT_SPACE = 249;
const int SEGMENT_SECONDS = 3 * 3600;
const int TABLE_SECONDS = 4 * 86400;

Bytes short_event_descriptor(const GuideText& text)
{
    Bytes body;
    put_text(body, text.language);
    put_bytes(body, encode_dvb_string(text.title, text.charset));
    put_bytes(body, encode_dvb_string(text.short_text, text.charset));
    return make_descriptor(0x4D, body);
}

// The description split into pieces that each fit one descriptor, each with
// its own charset prefix (every DVB string selects its table anew).
std::vector<Bytes> split_description(const GuideText& text)
{
    Bytes prefix = get_charset_prefix(text.charset);
    Bytes whole = encode_dvb_text(text.description, text.charset);
    whole.erase(whole.begin(), whole.begin() + prefix.size());
    size_t unit = text.charset == DvbCharset::UNICODE_BMP ? 2 : 1;
    size_t space = (EXTENDED_TEXT_SPACE - prefix.size()) / unit * unit;
    std::vector<Bytes> pieces;
    for (size_t offset = 0; offset < whole.size(); offset += space)
    {
        Bytes piece = prefix;
        piece.insert(piece.end(), whole.begin() + offset, whole.begin() + std::min(whole.size(), offset + space));
        pieces.push_back(piece);
    }
    return pieces;
}

void add_extended_descriptors(std::vector<Bytes>& out, const GuideText& text)
{
    std::vector<Bytes> pieces = split_description(text);
    for (size_t number = 0; number < pieces.size(); number++)
    {
        Bytes body;
        put_u8(body, (unsigned)(number << 4 | (pieces.size() - 1)));
        put_text(body, text.language);
        put_u8(body, 0);  // no items
        put_u8(body, pieces[number].size());
        put_bytes(body, pieces[number]);
        out.push_back(make_descriptor(0x4E, body));
    }
}

uint8_t get_table_id(bool actual, bool schedule, int table)
{
    return (uint8_t)((schedule ? (actual ? 0x50 : 0x60) : (actual ? 0x4E : 0x4F)) + table);
}

// One section holding the given events, numbers patched afterwards.
Sections generate(const EitTarget& target, uint8_t table_id, const std::vector<const GuideEvent*>& events)
{
    DvbpsiHandle handle;
    dvbpsi_eit_t eit;
    dvbpsi_eit_init(&eit, table_id, target.service.service_id, 0, true, target.transponder.transport_stream_id,
        target.network.original_network_id, 0, table_id);
    for (const GuideEvent* event : events)
    {
        std::vector<Bytes> descriptors = make_event_descriptors(*event);
        uint16_t length = 0;
        for (const Bytes& d : descriptors)
            length += (uint16_t)d.size();
        dvbpsi_eit_event_t* entry = dvbpsi_eit_event_add(&eit, event->event_id, make_utc_time(event->start),
            make_bcd_duration(event->duration), 0, false, length);
        for (const Bytes& d : descriptors)
            dvbpsi_eit_event_descriptor_add(entry, d[0], d[1], const_cast<uint8_t*>(d.data() + 2));
    }
    Sections sections = take_sections(dvbpsi_eit_sections_generate(handle.get(), &eit, table_id));
    dvbpsi_eit_empty(&eit);
    return sections;
}

void number_section(Bytes& section, uint8_t number, uint8_t last, uint8_t segment_last, uint8_t last_table_id)
{
    patch_section(section, 6, number);
    patch_section(section, 7, last);
    patch_section(section, 12, segment_last);
    patch_section(section, 13, last_table_id);
    update_crc(section);
}

}

std::vector<Bytes> make_event_descriptors(const GuideEvent& event)
{
    std::vector<Bytes> out;
    for (const GuideText& text : event.texts)
        out.push_back(short_event_descriptor(text));
    for (const GuideText& text : event.texts)
        add_extended_descriptors(out, text);
    return out;
}

Sections make_eit_present_following(const EitTarget& target, const std::vector<GuideEvent>& guide, time_t now)
{
    uint8_t table_id = get_table_id(target.actual, false, 0);
    std::vector<GuideEvent> events = get_present_following(guide, now);
    Sections result;
    for (size_t i = 0; i < 2; i++)
    {
        // An empty section stands for a missing event.
        std::vector<const GuideEvent*> one;
        if (i < events.size())
            one.push_back(&events[i]);
        Sections sections = generate(target, table_id, one);
        number_section(sections.front(), (uint8_t)i, 1, 1, table_id);
        result.push_back(sections.front());
    }
    return result;
}

Sections make_eit_schedule(const EitTarget& target, const std::vector<GuideEvent>& guide, time_t now)
{
    time_t midnight = now / 86400 * 86400;
    std::map<int, std::vector<const GuideEvent*>> segments;  // segment index from midnight
    for (const GuideEvent& event : guide)
        if (event.start >= midnight)
            segments[(int)((event.start - midnight) / SEGMENT_SECONDS)].push_back(&event);
    if (segments.empty())
        return {};
    const int segments_per_table = TABLE_SECONDS / SEGMENT_SECONDS;
    int last_table = segments.rbegin()->first / segments_per_table;
    uint8_t last_table_id = get_table_id(target.actual, true, last_table);
    std::map<int, Sections> tables;
    for (auto& [segment, events] : segments)
    {
        int table = segment / segments_per_table;
        Sections sections = generate(target, get_table_id(target.actual, true, table), events);
        if (sections.size() > 8)
            throw std::length_error("EIT segment needs more than eight sections");
        int first = (segment % segments_per_table) * 8;
        for (size_t i = 0; i < sections.size(); i++)
        {
            sections[i][6] = (uint8_t)(first + i);
            sections[i][12] = (uint8_t)(first + sections.size() - 1);
            tables[table].push_back(sections[i]);
        }
    }
    Sections result;
    for (auto& [table, sections] : tables)
    {
        uint8_t last = sections.back()[6];
        for (Bytes& section : sections)
        {
            number_section(section, section[6], last, section[12], last_table_id);
            result.push_back(section);
        }
    }
    return result;
}
