#include "dvb/transponder_factory.h"

#include <climits>
#include <string>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/delivery_system.h"
#include "dvb/scrambling_code.h"

namespace {

// What one field may hold: 0 to max, and its value when the entry leaves it
// out (-1: a number, which must be given).
struct FieldRule
{
    TuningField field;
    const char* name;
    long long max;
    long long absent;
};

// The maxima are the last enumerators of the kernel header, so a value the
// kernel knows passes even where Quiva has no name for it (FEC_2_5, PSK_8).
const FieldRule field_rules[] = {
    {TuningField::frequency, "frequency", INT_MAX, -1},
    {TuningField::inversion, "inversion", INVERSION_AUTO, INVERSION_AUTO},
    {TuningField::symbol_rate, "symbol rate", INT_MAX, -1},
    {TuningField::fec_inner, "FEC", FEC_2_5, FEC_AUTO},
    {TuningField::modulation, "modulation", QAM_4_NR, QAM_AUTO},
    {TuningField::polarisation, "polarisation", 1, 0},
    {TuningField::bandwidth, "bandwidth", BANDWIDTH_1_712_MHZ, BANDWIDTH_AUTO},
    {TuningField::code_rate_hp, "code rate HP", FEC_2_5, FEC_AUTO},
    {TuningField::code_rate_lp, "code rate LP", FEC_2_5, FEC_AUTO},
    {TuningField::constellation, "constellation", QAM_4_NR, QAM_AUTO},
    {TuningField::transmission_mode, "transmission mode", TRANSMISSION_MODE_C3780, TRANSMISSION_MODE_AUTO},
    {TuningField::guard_interval, "guard interval", GUARD_INTERVAL_PN945, GUARD_INTERVAL_AUTO},
    {TuningField::hierarchy, "hierarchy", HIERARCHY_AUTO, HIERARCHY_AUTO},
    {TuningField::rolloff, "roll-off", ROLLOFF_AUTO, ROLLOFF_AUTO},
    {TuningField::pilot, "pilot", PILOT_AUTO, PILOT_AUTO},
    {TuningField::stream_id, "stream id", NO_STREAM_ID_FILTER, NO_STREAM_ID_FILTER},
    {TuningField::scrambling_sequence_index, "scrambling code", MAX_GOLD_CODE, 0},
};

const FieldRule& get_rule(TuningField field)
{
    for (const FieldRule& rule : field_rules)
    {
        if (rule.field == field)
        {
            return rule;
        }
    }
    throw Exception(_("Unknown tuning field"));
}

// Reads the fields of one entry, each checked against its rule.
class CheckedFields
{
public:
    explicit CheckedFields(const TuningFields& fields) : fields(fields) {}

    long long get(TuningField field) const
    {
        const FieldRule& rule = get_rule(field);
        long long value = 0;
        if (!fields.find(field, value))
        {
            if (rule.absent < 0)
            {
                throw Exception(Glib::ustring::compose(_("Missing %1"), fields.describe(field)));
            }
            return rule.absent;
        }
        if (value < 0 || value > rule.max)
        {
            throw Exception(Glib::ustring::compose(_("Invalid %1: %2 is out of range"), fields.describe(field),
                                                   std::to_string(value)));
        }
        return value;
    }

    template <typename Enumeration>
    Enumeration get_as(TuningField field) const
    {
        return static_cast<Enumeration>(get(field));
    }

private:
    const TuningFields& fields;
};

void read_satellite(const CheckedFields& fields, Transponder& transponder)
{
    dvb_qpsk_parameters& qpsk = transponder.frontend_parameters.u.qpsk;
    qpsk.symbol_rate = fields.get_as<__u32>(TuningField::symbol_rate);
    qpsk.fec_inner = fields.get_as<fe_code_rate_t>(TuningField::fec_inner);
    transponder.polarisation = fields.get_as<int>(TuningField::polarisation);
}

void read_cable(const CheckedFields& fields, Transponder& transponder)
{
    dvb_qam_parameters& qam = transponder.frontend_parameters.u.qam;
    qam.symbol_rate = fields.get_as<__u32>(TuningField::symbol_rate);
    qam.fec_inner = fields.get_as<fe_code_rate_t>(TuningField::fec_inner);
    qam.modulation = fields.get_as<fe_modulation_t>(TuningField::modulation);
}

void read_terrestrial(const CheckedFields& fields, Transponder& transponder)
{
    dvb_ofdm_parameters& ofdm = transponder.frontend_parameters.u.ofdm;
    ofdm.bandwidth = fields.get_as<fe_bandwidth_t>(TuningField::bandwidth);
    ofdm.code_rate_HP = fields.get_as<fe_code_rate_t>(TuningField::code_rate_hp);
    ofdm.code_rate_LP = fields.get_as<fe_code_rate_t>(TuningField::code_rate_lp);
    ofdm.constellation = fields.get_as<fe_modulation_t>(TuningField::constellation);
    ofdm.transmission_mode = fields.get_as<fe_transmit_mode_t>(TuningField::transmission_mode);
    ofdm.guard_interval = fields.get_as<fe_guard_interval_t>(TuningField::guard_interval);
    ofdm.hierarchy_information = fields.get_as<fe_hierarchy_t>(TuningField::hierarchy);
}

void read_atsc(const CheckedFields& fields, Transponder& transponder)
{
    transponder.frontend_parameters.u.vsb.modulation = fields.get_as<fe_modulation_t>(TuningField::modulation);
}

void read_terrestrial2(const CheckedFields& fields, Transponder& transponder)
{
    read_terrestrial(fields, transponder);
    transponder.stream_id = fields.get_as<unsigned int>(TuningField::stream_id);
}

void read_satellite2(const CheckedFields& fields, Transponder& transponder)
{
    read_satellite(fields, transponder);
    transponder.satellite_modulation = fields.get_as<fe_modulation_t>(TuningField::modulation);
    transponder.rolloff = fields.get_as<fe_rolloff_t>(TuningField::rolloff);
    transponder.pilot = fields.get_as<fe_pilot_t>(TuningField::pilot);
    transponder.stream_id = fields.get_as<unsigned int>(TuningField::stream_id);
    transponder.scrambling_sequence_index = fields.get_as<unsigned int>(TuningField::scrambling_sequence_index);
}

typedef void (*SystemReader)(const CheckedFields&, Transponder&);

SystemReader find_reader(fe_delivery_system_t system)
{
    switch (system)
    {
    case SYS_DVBS:
        return read_satellite;
    case SYS_DVBS2:
        return read_satellite2;
    case SYS_DVBC_ANNEX_A:
        return read_cable;
    case SYS_DVBT:
        return read_terrestrial;
    case SYS_DVBT2:
        return read_terrestrial2;
    case SYS_ATSC:
    case SYS_DVBC_ANNEX_B:
        return read_atsc;
    default:
        throw Exception(_("Unknown frontend type"));
    }
}

}

const char* get_tuning_field_name(TuningField field)
{
    return get_rule(field).name;
}

Transponder make_transponder(fe_type_t frontend_type, const TuningFields& entry)
{
    const fe_delivery_system_t system = get_first_generation_system(frontend_type);
    if (system == SYS_UNDEFINED)
    {
        throw Exception(_("Unknown frontend type"));
    }
    return make_transponder(system, entry);
}

Transponder make_transponder(fe_delivery_system_t system, const TuningFields& entry)
{
    SystemReader read_system = find_reader(system);
    CheckedFields fields(entry);
    Transponder transponder;
    transponder.set_delivery_system(system);
    transponder.frontend_parameters.frequency = fields.get_as<__u32>(TuningField::frequency);
    transponder.frontend_parameters.inversion = fields.get_as<fe_spectral_inversion_t>(TuningField::inversion);
    read_system(fields, transponder);
    return transponder;
}

bool TuningValues::find(TuningField field, long long& value) const
{
    auto found = values.find(field);
    if (found == values.end())
    {
        return false;
    }
    value = found->second;
    return true;
}

Glib::ustring TuningValues::describe(TuningField field) const
{
    return Glib::ustring::compose(_("%1 in %2"), get_tuning_field_name(field), where);
}
