#include "dvb/section_parser.h"

#include <algorithm>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/buffer.h"
#include "dvb/section_cursor.h"
#include "dvb/section_layout.h"
#include "dvb/text_decoding.h"

namespace
{

const unsigned int VIRTUAL_CHANNEL_LENGTH = 32;
const unsigned int SHORT_NAME_LENGTH = 14;

// Seven UTF-16BE code units; the name ends at the first NUL. An unpaired
// surrogate costs only itself (U+FFFD); C0 controls are left out.
Glib::ustring read_short_name(const SectionCursor& entry)
{
    std::string name;
    if (!decode_utf16be(name, entry.get_range(0, SHORT_NAME_LENGTH), SHORT_NAME_LENGTH))
    {
        g_debug("Channel name with an unpaired surrogate");
    }
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c > 0 && c < 0x20; }), name.end());
    return Glib::ustring(std::move(name));
}

VirtualChannel read_virtual_channel(const SectionCursor& entry)
{
    VirtualChannel channel;
    channel.short_name = read_short_name(entry);
    channel.major_channel_number = entry.get_bits(14, 4, 10);
    channel.minor_channel_number = entry.get_bits(14, 14, 10);
    channel.channel_tsid = entry.get_bits(22, 0, 16);
    channel.program_number = entry.get_bits(24, 0, 16);
    channel.service_type = entry.get_bits(27, 2, 6);
    channel.source_id = entry.get_bits(28, 0, 16);
    return channel;
}

} // namespace

// A/65, 6.1: system time table.
void SectionParser::parse_stt(const Buffer& buffer, SystemTimeTable& table)
{
    get_section_body(buffer, 16, "STT");
    table.system_time = buffer.get_bits(9, 0, 32);
    table.gps_utc_offset = buffer.get_bits(13, 0, 8);
    table.daylight_saving = buffer.get_bits(14, 0, 16);
}

// A/65, 6.2: master guide table. The count alone ends the loop; an entry
// beyond the section throws.
void SectionParser::parse_mgt(const Buffer& buffer, std::vector<MasterGuideTableEntry>& entries)
{
    SectionCursor tables = get_section_body(buffer, 11, "MGT");
    const unsigned int tables_defined = buffer.get_bits(9, 0, 16);
    for (unsigned int i = 0; i < tables_defined; i++)
    {
        MasterGuideTableEntry entry;
        entry.table_type = tables.get_bits(0, 0, 16);
        entry.pid = tables.get_bits(2, 3, 13);
        const unsigned int descriptors_length = tables.get_bits(9, 4, 12);
        tables.advance(11, "tables_defined");
        tables.advance(descriptors_length, "table_type_descriptors_length");
        entries.push_back(entry);
    }
}

// A/65, 6.3.1 and 6.3.2: terrestrial and cable virtual channel tables share
// the layout read here.
void SectionParser::parse_vct(const Buffer& buffer, VirtualChannelTable& table)
{
    SectionCursor channels = get_section_body(buffer, 10, "VCT");
    table.transport_stream_id = buffer.get_bits(3, 0, 16);
    const unsigned int num_channels_in_section = buffer.get_bits(9, 0, 8);
    for (unsigned int i = 0; i < num_channels_in_section; i++)
    {
        SectionCursor entry = channels.take(VIRTUAL_CHANNEL_LENGTH, "num_channels_in_section");
        const unsigned int descriptors_length = entry.get_bits(30, 6, 10);
        table.channels.push_back(read_virtual_channel(entry));
        channels.advance(descriptors_length, "descriptors_length");
    }
}
