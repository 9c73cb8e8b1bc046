#include "dvb/section_parser.h"

#include "dvb/buffer.h"
#include "dvb/demuxer.h"

// Each operation reads exactly one section within the caller's time-out and
// hands it to the core of the same name.

namespace
{

template <typename Record>
void read_and_parse(SectionParser& parser, void (SectionParser::*parse)(const Buffer&, Record&),
                    Demuxer& demuxer, Record& record, int timeout_ms)
{
    Buffer buffer;
    demuxer.read_section(buffer, timeout_ms);
    (parser.*parse)(buffer, record);
}

} // namespace

void SectionParser::parse_sdt(Demuxer& demuxer, ServiceDescriptionSection& section, int timeout_ms)
{
    read_and_parse<ServiceDescriptionSection>(*this, &SectionParser::parse_sdt, demuxer, section, timeout_ms);
}

void SectionParser::parse_nit(Demuxer& demuxer, std::vector<Transponder>& transponders, int timeout_ms)
{
    read_and_parse<std::vector<Transponder>>(*this, &SectionParser::parse_nit, demuxer, transponders, timeout_ms);
}

void SectionParser::parse_eit(Demuxer& demuxer, EventInformationSection& section, int timeout_ms)
{
    read_and_parse<EventInformationSection>(*this, &SectionParser::parse_eit, demuxer, section, timeout_ms);
}

void SectionParser::parse_stt(Demuxer& demuxer, SystemTimeTable& table, int timeout_ms)
{
    read_and_parse<SystemTimeTable>(*this, &SectionParser::parse_stt, demuxer, table, timeout_ms);
}

void SectionParser::parse_mgt(Demuxer& demuxer, std::vector<MasterGuideTableEntry>& entries, int timeout_ms)
{
    read_and_parse<std::vector<MasterGuideTableEntry>>(*this, &SectionParser::parse_mgt, demuxer, entries, timeout_ms);
}

void SectionParser::parse_vct(Demuxer& demuxer, VirtualChannelTable& table, int timeout_ms)
{
    read_and_parse<VirtualChannelTable>(*this, &SectionParser::parse_vct, demuxer, table, timeout_ms);
}

void SectionParser::parse_psip_eit(Demuxer& demuxer, EventInformationSection& section, int timeout_ms)
{
    read_and_parse<EventInformationSection>(*this, &SectionParser::parse_psip_eit, demuxer, section, timeout_ms);
}
