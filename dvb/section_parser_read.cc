#include "dvb/section_parser.h"

#include "core/options.h"
#include "dvb/buffer.h"
#include "dvb/demuxer.h"

// Each operation reads exactly one section with the global read time-out and
// hands it to the core of the same name.

namespace
{

void read_one_section(Demuxer& demuxer, Buffer& buffer)
{
    demuxer.read_section(buffer, read_timeout * 1000);
}

} // namespace

void SectionParser::parse_sdt(Demuxer& demuxer, ServiceDescriptionSection& section)
{
    Buffer buffer;
    read_one_section(demuxer, buffer);
    parse_sdt(buffer, section);
}

void SectionParser::parse_nit(Demuxer& demuxer, std::vector<Transponder>& transponders)
{
    Buffer buffer;
    read_one_section(demuxer, buffer);
    parse_nit(buffer, transponders);
}

void SectionParser::parse_eit(Demuxer& demuxer, EventInformationSection& section)
{
    Buffer buffer;
    read_one_section(demuxer, buffer);
    parse_eit(buffer, section);
}

void SectionParser::parse_stt(Demuxer& demuxer, SystemTimeTable& table)
{
    Buffer buffer;
    read_one_section(demuxer, buffer);
    parse_stt(buffer, table);
}

void SectionParser::parse_mgt(Demuxer& demuxer, std::vector<MasterGuideTableEntry>& entries)
{
    Buffer buffer;
    read_one_section(demuxer, buffer);
    parse_mgt(buffer, entries);
}

void SectionParser::parse_vct(Demuxer& demuxer, VirtualChannelTable& table)
{
    Buffer buffer;
    read_one_section(demuxer, buffer);
    parse_vct(buffer, table);
}

void SectionParser::parse_psip_eit(Demuxer& demuxer, EventInformationSection& section)
{
    Buffer buffer;
    read_one_section(demuxer, buffer);
    parse_psip_eit(buffer, section);
}
