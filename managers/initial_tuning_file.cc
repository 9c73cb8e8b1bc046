#include "managers/initial_tuning_file.h"

#include <cstring>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/initial_tuning_file_line.h"
#include "dvb/transponder_factory.h"
#include "dvb/transponder_index.h"
#include "managers/dvbv5_tuning_file.h"
#include "managers/text_line_reader.h"

namespace {

// Without the comment and trailing space, tab, carriage return, line feed.
std::string clean_line(const std::string& text)
{
    std::string line = text.substr(0, text.find('#'));
    std::string::size_type end = line.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
}

void refuse_line()
{
    throw Exception(_("Quiva cannot process a line in the initial tuning file"));
}

// A line kind: its prefix, its system, the fields it must have and where
// they are; a column at or beyond a shorter line's end is absent (the
// stream id that ends the second-generation lines is optional).
struct LegacyLineKind
{
    const char* prefix;
    fe_delivery_system_t system;
    int field_count;
    std::vector<TuningColumn> columns;
};

const LegacyLineKind legacy_line_kinds[] = {
    {"T ", SYS_DVBT, 9,
     {{TuningField::frequency, 1}, {TuningField::bandwidth, 2}, {TuningField::code_rate_hp, 3},
      {TuningField::code_rate_lp, 4}, {TuningField::constellation, 5}, {TuningField::transmission_mode, 6},
      {TuningField::guard_interval, 7}, {TuningField::hierarchy, 8}}},
    {"T2 ", SYS_DVBT2, 9,
     {{TuningField::frequency, 1}, {TuningField::bandwidth, 2}, {TuningField::code_rate_hp, 3},
      {TuningField::code_rate_lp, 4}, {TuningField::constellation, 5}, {TuningField::transmission_mode, 6},
      {TuningField::guard_interval, 7}, {TuningField::hierarchy, 8}, {TuningField::stream_id, 9}}},
    {"C ", SYS_DVBC_ANNEX_A, 5,
     {{TuningField::frequency, 1}, {TuningField::symbol_rate, 2}, {TuningField::fec_inner, 3},
      {TuningField::modulation, 4}}},
    {"S ", SYS_DVBS, 5,
     {{TuningField::frequency, 1}, {TuningField::polarisation, 2}, {TuningField::symbol_rate, 3},
      {TuningField::fec_inner, 4}}},
    {"S2 ", SYS_DVBS2, 7,
     {{TuningField::frequency, 1}, {TuningField::polarisation, 2}, {TuningField::symbol_rate, 3},
      {TuningField::fec_inner, 4}, {TuningField::rolloff, 5}, {TuningField::modulation, 6},
      {TuningField::stream_id, 7}}},
    {"A ", SYS_ATSC, 3, {{TuningField::frequency, 1}, {TuningField::modulation, 2}}},
};

Transponder read_legacy_line(const std::string& text, int line_number, const LegacyLineKind& kind)
{
    InitialTuningFileLine line(to_message_text(text));
    if (line.get_count() < kind.field_count)
    {
        refuse_line();
    }
    std::vector<TuningColumn> columns;
    for (const TuningColumn& column : kind.columns)
    {
        if (column.index < line.get_count())
        {
            columns.push_back(column);
        }
    }
    Transponder transponder = make_transponder(kind.system, TuningLineFields(line, line_number, columns));
    if (transponder.frontend_type == FE_QPSK)
    {
        const dvb_frontend_parameters& parameters = transponder.frontend_parameters;
        g_debug("Frequency %d, Symbol rate %d, FEC %d, polarisation %d", parameters.frequency,
                parameters.u.qpsk.symbol_rate, parameters.u.qpsk.fec_inner, transponder.polarisation);
    }
    return transponder;
}

// Appends what the list does not hold yet, in time linear in the file.
class NewTransponders
{
public:
    explicit NewTransponders(std::vector<Transponder>& transponders)
        : transponders(transponders), index(transponders)
    {
    }

    void add(const Transponder& transponder)
    {
        if (!index.contains(transponder))
        {
            transponders.push_back(transponder);
            index.add(transponder);
        }
    }

private:
    std::vector<Transponder>& transponders;
    TransponderIndex index;
};

void read_legacy(const std::string& text, int line_number, NewTransponders& added)
{
    g_debug("Processing line: '%s'", to_message_text(text).c_str());
    for (const LegacyLineKind& kind : legacy_line_kinds)
    {
        if (text.compare(0, strlen(kind.prefix), kind.prefix) == 0)
        {
            added.add(read_legacy_line(text, line_number, kind));
            return;
        }
    }
    refuse_line();
}

}

void read_initial_tuning_file(const Glib::ustring& path, std::vector<Transponder>& transponders)
{
    TextLineReader reader(path);
    NewTransponders added(transponders);
    Dvbv5TuningFileReader dvbv5([&](const Transponder& transponder) { added.add(transponder); });
    bool first = true;
    bool is_dvbv5 = false;
    std::string text;
    while (reader.read_line(text))
    {
        std::string line = clean_line(text);
        if (line.empty())
        {
            continue;
        }
        if (first)
        {
            is_dvbv5 = line[0] == '[';
            first = false;
        }
        if (is_dvbv5)
        {
            dvbv5.read_line(to_message_text(line));
        }
        else
        {
            read_legacy(line, reader.get_line_number(), added);
        }
    }
    dvbv5.finish();
}
