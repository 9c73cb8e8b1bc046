#include "dvb/section_parser.h"

#include "core/options.h"
#include "dvb/buffer.h"
#include "dvb/demuxer.h"

// Each operation reads exactly one section with the global read time-out and
// hands it to the core of the same name.

namespace
{

template <typename Record>
void read_and_parse(SectionParser& parser, void (SectionParser::*parse)(const Buffer&, Record&),
                    Demuxer& demuxer, Record& record)
{
    Buffer buffer;
    demuxer.read_section(buffer, read_timeout * 1000);
    (parser.*parse)(buffer, record);
}

} // namespace

void SectionParser::parse_sdt(Demuxer& demuxer, ServiceDescriptionSection& section)
{
    read_and_parse<ServiceDescriptionSection>(*this, &SectionParser::parse_sdt, demuxer, section);
}

void SectionParser::parse_nit(Demuxer& demuxer, std::vector<Transponder>& transponders)
{
    read_and_parse<std::vector<Transponder>>(*this, &SectionParser::parse_nit, demuxer, transponders);
}

void SectionParser::parse_eit(Demuxer& demuxer, EventInformationSection& section)
{
    read_and_parse<EventInformationSection>(*this, &SectionParser::parse_eit, demuxer, section);
}

void SectionParser::parse_stt(Demuxer& demuxer, SystemTimeTable& table)
{
    read_and_parse<SystemTimeTable>(*this, &SectionParser::parse_stt, demuxer, table);
}

void SectionParser::parse_mgt(Demuxer& demuxer, std::vector<MasterGuideTableEntry>& entries)
{
    read_and_parse<std::vector<MasterGuideTableEntry>>(*this, &SectionParser::parse_mgt, demuxer, entries);
}

void SectionParser::parse_vct(Demuxer& demuxer, VirtualChannelTable& table)
{
    read_and_parse<VirtualChannelTable>(*this, &SectionParser::parse_vct, demuxer, table);
}

void SectionParser::parse_psip_eit(Demuxer& demuxer, EventInformationSection& section)
{
    read_and_parse<EventInformationSection>(*this, &SectionParser::parse_psip_eit, demuxer, section);
}
