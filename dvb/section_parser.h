#ifndef QUIVA_DVB_SECTION_PARSER_H
#define QUIVA_DVB_SECTION_PARSER_H

#include <ctime>
#include <map>
#include <string>
#include <vector>
#include <glibmm/ustring.h>

#include "dvb/transponder.h"

class Buffer;
class Demuxer;
class SectionCursor;

// Records of the DVB SI tables (ETSI EN 300 468) and ATSC PSIP tables
// (ATSC A/65). Strings are UTF-8 unless said otherwise.

struct Service
{
    unsigned int id = 0;
    Glib::ustring provider_name;
    Glib::ustring name; // empty when the service has no service descriptor
};

struct ServiceDescriptionSection
{
    unsigned int transport_stream_id = 0;
    std::vector<Service> services;
};

struct EventText
{
    // ISO 639 code byte for byte from a short event descriptor; empty when
    // only extended event descriptors carried this language.
    std::string language;
    Glib::ustring title;
    Glib::ustring subtitle;
    Glib::ustring description;
};

// Keyed by the 3-byte language code (empty for ATSC titles), byte order.
typedef std::map<std::string, EventText> EventTextMap;

struct Event
{
    unsigned int event_id = 0;
    unsigned int version_number = 0;
    // Broadcast time scale: true UTC instant plus libc's timezone value.
    time_t start_time = 0;
    unsigned int duration = 0; // seconds
    EventTextMap texts;
};

struct EventInformationSection
{
    unsigned int service_id = 0; // the source_id for ATSC sections
    unsigned int version_number = 0;
    std::vector<Event> events;
};

struct SystemTimeTable
{
    unsigned int system_time = 0; // GPS seconds since 6 January 1980
    unsigned int gps_utc_offset = 0; // leap seconds between GPS and UTC
    unsigned int daylight_saving = 0;
};

struct MasterGuideTableEntry
{
    unsigned int table_type = 0;
    unsigned int pid = 0;
};

struct VirtualChannel
{
    Glib::ustring short_name;
    unsigned int major_channel_number = 0;
    unsigned int minor_channel_number = 0;
    unsigned int channel_tsid = 0;
    unsigned int program_number = 0;
    unsigned int service_type = 0;
    unsigned int source_id = 0;
};

struct VirtualChannelTable
{
    unsigned int transport_stream_id = 0;
    std::vector<VirtualChannel> channels;
};

// Turns single SI/PSIP sections into the records above. Each Demuxer
// operation reads exactly one section with read_section, waiting at most
// timeout_ms for each of its two reads; the caller has set the demuxer's
// filter. Each has a core taking a section already read (and CRC-checked)
// into a Buffer.
//
// Results are appended to; on an exception (read errors, "ASSERT: ..." of
// the EIT, inner lengths that point beyond the section) the rest of the
// section is dropped and what was appended before stays. A text the
// character set cannot hold costs only itself (see decode_dvb_text). No byte
// outside the section is ever read.
//
// Used by the thread that constructed it.
class SectionParser
{
public:
    // text_encoding as the setting of that name holds it: "", "auto",
    // "iso6937" or an iconv name. The caller reads the setting.
    explicit SectionParser(const Glib::ustring& text_encoding);

    // EN 300 468, 5.2.3: service description section (PID 0x11, 0x42).
    void parse_sdt(Demuxer& demuxer, ServiceDescriptionSection& section, int timeout_ms);
    void parse_sdt(const Buffer& buffer, ServiceDescriptionSection& section);

    // EN 300 468, 5.2.1 and 6.2.13: one transponder per satellite (0x43),
    // cable (0x44) or terrestrial (0x5A) delivery system descriptor.
    void parse_nit(Demuxer& demuxer, std::vector<Transponder>& transponders, int timeout_ms);
    void parse_nit(const Buffer& buffer, std::vector<Transponder>& transponders);

    // EN 300 468, 5.2.4: any event information section, with short (0x4D)
    // and extended (0x4E) event descriptors.
    void parse_eit(Demuxer& demuxer, EventInformationSection& section, int timeout_ms);
    void parse_eit(const Buffer& buffer, EventInformationSection& section);

    // A/65, 6.1: system time table (PID 0x1FFB, 0xCD).
    void parse_stt(Demuxer& demuxer, SystemTimeTable& table, int timeout_ms);
    void parse_stt(const Buffer& buffer, SystemTimeTable& table);

    // A/65, 6.2: master guide table (PID 0x1FFB, 0xC7).
    void parse_mgt(Demuxer& demuxer, std::vector<MasterGuideTableEntry>& entries, int timeout_ms);
    void parse_mgt(const Buffer& buffer, std::vector<MasterGuideTableEntry>& entries);

    // A/65, 6.3: terrestrial (0xC8) or cable (0xC9) virtual channel table.
    void parse_vct(Demuxer& demuxer, VirtualChannelTable& table, int timeout_ms);
    void parse_vct(const Buffer& buffer, VirtualChannelTable& table);

    // A/65, 6.5: event information table; source_id goes into service_id.
    void parse_psip_eit(Demuxer& demuxer, EventInformationSection& section, int timeout_ms);
    void parse_psip_eit(const Buffer& buffer, EventInformationSection& section);

    // One length-prefixed DVB string at the cursor's position (EN 300 468
    // Annex A), appended to target; returns the bytes consumed (length + 1).
    // A length beyond the cursor's range throws Exception.
    unsigned int decode_text(Glib::ustring& target, const SectionCursor& cursor) const;

private:
    Glib::ustring text_encoding;
    // libc's timezone when the parser was made (the broadcast time scale):
    // tzset reads the zone file, too slow for every section.
    long utc_offset;
};

#endif
