#include "managers/initial_tuning_file.h"

#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/initial_tuning_file_line.h"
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

Transponder make_transponder(fe_type_t type)
{
    Transponder transponder;
    transponder.frontend_type = type;
    transponder.frontend_parameters.inversion = INVERSION_AUTO;
    return transponder;
}

Transponder make_terrestrial(const InitialTuningFileLine& line)
{
    Transponder transponder = make_transponder(FE_OFDM);
    dvb_frontend_parameters& parameters = transponder.frontend_parameters;
    parameters.frequency = line.get_int(1);
    parameters.u.ofdm.bandwidth = (fe_bandwidth_t)line.get_bandwidth(2);
    parameters.u.ofdm.code_rate_HP = (fe_code_rate_t)line.get_fec(3);
    parameters.u.ofdm.code_rate_LP = (fe_code_rate_t)line.get_fec(4);
    parameters.u.ofdm.constellation = (fe_modulation_t)line.get_modulation(5);
    parameters.u.ofdm.transmission_mode = (fe_transmit_mode_t)line.get_transmission_mode(6);
    parameters.u.ofdm.guard_interval = (fe_guard_interval_t)line.get_guard_interval(7);
    parameters.u.ofdm.hierarchy_information = (fe_hierarchy_t)line.get_hierarchy(8);
    return transponder;
}

Transponder make_cable(const InitialTuningFileLine& line)
{
    Transponder transponder = make_transponder(FE_QAM);
    dvb_frontend_parameters& parameters = transponder.frontend_parameters;
    parameters.frequency = line.get_int(1);
    parameters.u.qam.symbol_rate = line.get_int(2);
    parameters.u.qam.fec_inner = (fe_code_rate_t)line.get_fec(3);
    parameters.u.qam.modulation = (fe_modulation_t)line.get_modulation(4);
    return transponder;
}

Transponder make_satellite(const InitialTuningFileLine& line)
{
    Transponder transponder = make_transponder(FE_QPSK);
    dvb_frontend_parameters& parameters = transponder.frontend_parameters;
    parameters.frequency = line.get_int(1);
    transponder.polarisation = line.get_polarisation(2);
    parameters.u.qpsk.symbol_rate = line.get_int(3);
    parameters.u.qpsk.fec_inner = (fe_code_rate_t)line.get_fec(4);
    g_debug("Frequency %d, Symbol rate %d, FEC %d, polarisation %d", parameters.frequency,
            parameters.u.qpsk.symbol_rate, parameters.u.qpsk.fec_inner, transponder.polarisation);
    return transponder;
}

Transponder make_atsc(const InitialTuningFileLine& line)
{
    Transponder transponder = make_transponder(FE_ATSC);
    transponder.frontend_parameters.frequency = line.get_int(1);
    transponder.frontend_parameters.u.vsb.modulation = (fe_modulation_t)line.get_modulation(2);
    return transponder;
}

struct LegacyLineKind
{
    const char* prefix;
    int field_count;
    Transponder (*make)(const InitialTuningFileLine& line);
};

const LegacyLineKind legacy_line_kinds[] = {
    {"T ", 9, make_terrestrial},
    {"C ", 5, make_cable},
    {"S ", 5, make_satellite},
    {"A ", 3, make_atsc},
};

bool is_second_generation(const std::string& line)
{
    return line.compare(0, 3, "S2 ") == 0 || line.compare(0, 3, "T2 ") == 0;
}

void read_legacy_line(const std::string& text, std::vector<Transponder>& transponders)
{
    g_debug("Processing line: '%s'", text.c_str());
    if (is_second_generation(text))
    {
        g_debug("Skipping second-generation transponder: '%s'", text.c_str());
        return;
    }
    for (const LegacyLineKind& kind : legacy_line_kinds)
    {
        if (text.compare(0, 2, kind.prefix) == 0)
        {
            InitialTuningFileLine line(text);
            if (line.get_count() < kind.field_count)
            {
                refuse_line();
            }
            append_new_transponder(transponders, kind.make(line));
            return;
        }
    }
    refuse_line();
}

}

void append_new_transponder(std::vector<Transponder>& transponders, const Transponder& transponder)
{
    for (const Transponder& listed : transponders)
    {
        if (transponder == listed)
        {
            return;
        }
    }
    transponders.push_back(transponder);
}

void read_initial_tuning_file(const Glib::ustring& path, std::vector<Transponder>& transponders)
{
    TextLineReader reader(path, false);
    std::vector<std::string> lines;
    std::string text;
    while (reader.read_line(text))
    {
        std::string line = clean_line(text);
        if (!line.empty())
        {
            lines.push_back(line);
        }
    }
    if (!lines.empty() && lines.front()[0] == '[')
    {
        read_dvbv5_lines(lines, transponders);
        return;
    }
    for (const std::string& line : lines)
    {
        read_legacy_line(line, transponders);
    }
}
