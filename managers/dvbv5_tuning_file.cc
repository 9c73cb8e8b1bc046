#include "managers/initial_tuning_file.h"

#include <cstdlib>
#include <map>
#include <glib.h>

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/tuning_names.h"

// DVBv5 key files, as written by the v5 scan tools: one "[name]" block per
// transponder with "KEY = VALUE" lines. Keys a block leaves out mean AUTO,
// as they do for those tools.

namespace {

struct Dvbv5Entry
{
    std::string name;
    std::map<std::string, std::string> values;
};

// Delivery systems that only a DVB API v5 tuner can tune.
const char* const unusable_delivery_systems[] = {
    "DVBT2", "DVBS2", "DVBC/ANNEX_C", "DVBC2", "ISDBT", "ISDBS", "ISDBC", "DTMB",
    "DVBH", "ATSCMH", "CMMB", "DAB", "DSS", "TURBO", nullptr};

const std::string* find_value(const Dvbv5Entry& entry, const char* key)
{
    auto found = entry.values.find(key);
    return found == entry.values.end() ? nullptr : &found->second;
}

int get_number(const Dvbv5Entry& entry, const char* key)
{
    const std::string* value = find_value(entry, key);
    if (value == nullptr)
    {
        throw Exception(Glib::ustring::compose(
            _("Missing %1 in the initial tuning file entry '%2'"), key, entry.name));
    }
    char* end = nullptr;
    long number = strtol(value->c_str(), &end, 10);
    if (end == value->c_str() || *end != '\0' || number < 0)
    {
        throw Exception(Glib::ustring::compose(
            _("Invalid value '%1' for %2 in the initial tuning file"), *value, key));
    }
    return number;
}

// The table's value of the key's text, or the default when the key is absent.
int get_name(const Dvbv5Entry& entry, const char* key, const StringTable* table, int absent)
{
    const std::string* value = find_value(entry, key);
    return value == nullptr ? absent : get_value(table, *value);
}

Transponder make_transponder(fe_type_t type, const Dvbv5Entry& entry)
{
    Transponder transponder;
    transponder.frontend_type = type;
    transponder.frontend_parameters.frequency = get_number(entry, "FREQUENCY");
    transponder.frontend_parameters.inversion =
        (fe_spectral_inversion_t)get_name(entry, "INVERSION", dvbv5_inversion_table, INVERSION_AUTO);
    return transponder;
}

Transponder make_terrestrial(const Dvbv5Entry& entry)
{
    Transponder transponder = make_transponder(FE_OFDM, entry);
    dvb_ofdm_parameters& ofdm = transponder.frontend_parameters.u.ofdm;
    ofdm.bandwidth = (fe_bandwidth_t)get_name(entry, "BANDWIDTH_HZ", dvbv5_bandwidth_table, BANDWIDTH_AUTO);
    ofdm.code_rate_HP = (fe_code_rate_t)get_name(entry, "CODE_RATE_HP", initial_tuning_file_fec_table, FEC_AUTO);
    ofdm.code_rate_LP = (fe_code_rate_t)get_name(entry, "CODE_RATE_LP", initial_tuning_file_fec_table, FEC_AUTO);
    ofdm.constellation = (fe_modulation_t)get_name(entry, "MODULATION", dvbv5_modulation_table, QAM_AUTO);
    ofdm.transmission_mode = (fe_transmit_mode_t)get_name(
        entry, "TRANSMISSION_MODE", dvbv5_transmission_mode_table, TRANSMISSION_MODE_AUTO);
    ofdm.guard_interval = (fe_guard_interval_t)get_name(
        entry, "GUARD_INTERVAL", initial_tuning_file_guard_interval_table, GUARD_INTERVAL_AUTO);
    ofdm.hierarchy_information = (fe_hierarchy_t)get_name(
        entry, "HIERARCHY", initial_tuning_file_hierarchy_table, HIERARCHY_AUTO);
    return transponder;
}

Transponder make_cable(const Dvbv5Entry& entry)
{
    Transponder transponder = make_transponder(FE_QAM, entry);
    dvb_qam_parameters& qam = transponder.frontend_parameters.u.qam;
    qam.symbol_rate = get_number(entry, "SYMBOL_RATE");
    qam.fec_inner = (fe_code_rate_t)get_name(entry, "INNER_FEC", initial_tuning_file_fec_table, FEC_AUTO);
    qam.modulation = (fe_modulation_t)get_name(entry, "MODULATION", dvbv5_modulation_table, QAM_AUTO);
    return transponder;
}

// The frequency is in kHz here as in the legacy files.
Transponder make_satellite(const Dvbv5Entry& entry)
{
    Transponder transponder = make_transponder(FE_QPSK, entry);
    dvb_qpsk_parameters& qpsk = transponder.frontend_parameters.u.qpsk;
    qpsk.symbol_rate = get_number(entry, "SYMBOL_RATE");
    qpsk.fec_inner = (fe_code_rate_t)get_name(entry, "INNER_FEC", initial_tuning_file_fec_table, FEC_AUTO);
    transponder.polarisation = get_name(entry, "POLARIZATION", dvbv5_polarisation_table, 0);
    return transponder;
}

// North American cable (annex B) is tuned by DVB API v3 ATSC frontends.
Transponder make_atsc(const Dvbv5Entry& entry, fe_modulation_t absent)
{
    Transponder transponder = make_transponder(FE_ATSC, entry);
    transponder.frontend_parameters.u.vsb.modulation =
        (fe_modulation_t)get_name(entry, "MODULATION", dvbv5_modulation_table, absent);
    return transponder;
}

bool is_unusable(const std::string& delivery_system)
{
    for (const char* const* name = unusable_delivery_systems; *name != nullptr; name++)
    {
        if (delivery_system == *name)
        {
            return true;
        }
    }
    return false;
}

void read_entry(const Dvbv5Entry& entry, std::vector<Transponder>& transponders)
{
    g_debug("Processing entry: '%s'", entry.name.c_str());
    const std::string* found = find_value(entry, "DELIVERY_SYSTEM");
    const std::string delivery_system = found == nullptr ? std::string() : *found;
    if (delivery_system == "DVBT")
    {
        append_new_transponder(transponders, make_terrestrial(entry));
    }
    else if (delivery_system == "DVBC/ANNEX_A")
    {
        append_new_transponder(transponders, make_cable(entry));
    }
    else if (delivery_system == "DVBS")
    {
        append_new_transponder(transponders, make_satellite(entry));
    }
    else if (delivery_system == "ATSC")
    {
        append_new_transponder(transponders, make_atsc(entry, VSB_8));
    }
    else if (delivery_system == "DVBC/ANNEX_B")
    {
        append_new_transponder(transponders, make_atsc(entry, QAM_AUTO));
    }
    else if (is_unusable(delivery_system))
    {
        g_debug("Skipping %s transponder '%s'", delivery_system.c_str(), entry.name.c_str());
    }
    else
    {
        throw Exception(Glib::ustring::compose(
            _("Unknown delivery system '%1' in the initial tuning file"), delivery_system));
    }
}

// Adds a "KEY = VALUE" line to the entry.
void read_value(const std::string& line, Dvbv5Entry& entry)
{
    std::string::size_type equals = line.find('=');
    if (equals == std::string::npos)
    {
        throw Exception(_("Quiva cannot process a line in the initial tuning file"));
    }
    entry.values[trim_string(line.substr(0, equals)).raw()] = trim_string(line.substr(equals + 1)).raw();
}

}

void read_dvbv5_lines(const std::vector<std::string>& lines, std::vector<Transponder>& transponders)
{
    Dvbv5Entry entry;
    bool in_entry = false;
    for (const std::string& line : lines)
    {
        if (line[0] == '[')
        {
            if (in_entry)
            {
                read_entry(entry, transponders);
            }
            entry = Dvbv5Entry();
            entry.name = line.substr(1, line.find(']') - 1);
            in_entry = true;
        }
        else if (in_entry)
        {
            read_value(line, entry);
        }
        else
        {
            throw Exception(_("Quiva cannot process a line in the initial tuning file"));
        }
    }
    if (in_entry)
    {
        read_entry(entry, transponders);
    }
}
