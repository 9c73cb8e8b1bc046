#include "managers/dvbv5_tuning_file.h"

#include <cstdlib>
#include <glib.h>

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/scrambling_code.h"
#include "dvb/transponder_factory.h"
#include "dvb/tuning_names.h"

namespace {

// Delivery systems Quiva does not tune.
const char* const unusable_delivery_systems[] = {
    "DVBC/ANNEX_C", "DVBC2", "ISDBT", "ISDBS", "ISDBC", "DTMB",
    "DVBH", "ATSCMH", "CMMB", "DAB", "DSS", "TURBO", nullptr};

// Where a field is in a block: its key and, for a name, its table (a null
// table: a number).
struct Dvbv5Key
{
    TuningField field;
    const char* key;
    const StringTable* table;
};

const Dvbv5Key dvbv5_keys[] = {
    {TuningField::frequency, "FREQUENCY", nullptr},
    {TuningField::symbol_rate, "SYMBOL_RATE", nullptr},
    {TuningField::inversion, "INVERSION", dvbv5_inversion_table},
    {TuningField::bandwidth, "BANDWIDTH_HZ", dvbv5_bandwidth_table},
    {TuningField::code_rate_hp, "CODE_RATE_HP", initial_tuning_file_fec_table},
    {TuningField::code_rate_lp, "CODE_RATE_LP", initial_tuning_file_fec_table},
    {TuningField::constellation, "MODULATION", dvbv5_modulation_table},
    {TuningField::modulation, "MODULATION", dvbv5_modulation_table},
    {TuningField::transmission_mode, "TRANSMISSION_MODE", dvbv5_transmission_mode_table},
    {TuningField::guard_interval, "GUARD_INTERVAL", initial_tuning_file_guard_interval_table},
    {TuningField::hierarchy, "HIERARCHY", initial_tuning_file_hierarchy_table},
    {TuningField::fec_inner, "INNER_FEC", initial_tuning_file_fec_table},
    {TuningField::polarisation, "POLARIZATION", dvbv5_polarisation_table},
    {TuningField::rolloff, "ROLLOFF", initial_tuning_file_rolloff_table},
    {TuningField::pilot, "PILOT", dvbv5_pilot_table},
    {TuningField::stream_id, "STREAM_ID", nullptr},
    {TuningField::scrambling_sequence_index, "PLS_CODE", nullptr},
};

const Dvbv5Key& get_key(TuningField field)
{
    for (const Dvbv5Key& key : dvbv5_keys)
    {
        if (key.field == field)
        {
            return key;
        }
    }
    throw Exception(_("Unknown tuning field"));
}

// The messages of one kind of file.
struct Messages
{
    const char* invalid_value;
    const char* field;
    const char* refused_line;
    const char* unknown_system;
};

const Messages& get_messages(Dvbv5TuningFileReader::Kind kind)
{
    static const Messages tuning_file = {
        N_("Invalid value '%1' for %2 in the initial tuning file"), N_("%1 in the initial tuning file entry '%2'"),
        N_("Quiva cannot process a line in the initial tuning file"),
        N_("Unknown delivery system '%1' in the initial tuning file")};
    static const Messages channels_file = {
        N_("Invalid value '%1' for %2 in the channels file"), N_("%1 in the channels file entry '%2'"),
        N_("Quiva cannot process a line in the channels file"),
        N_("Unknown delivery system '%1' in the channels file")};
    return kind == Dvbv5TuningFileReader::channels_file ? channels_file : tuning_file;
}

long long read_number(const Glib::ustring& text, const char* key, const Messages& messages)
{
    char* end = nullptr;
    long long number = strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0')
    {
        throw Exception(Glib::ustring::compose(_(messages.invalid_value), text, key));
    }
    return number;
}

// One block's keys for the transponder factory. The frequency of DVB-S is
// in kHz here as in the legacy files.
class Dvbv5Fields : public TuningFields
{
public:
    Dvbv5Fields(const Glib::ustring& name, const std::map<std::string, Glib::ustring>& values,
                long long absent_modulation, const Messages& messages)
        : name(name), values(values), absent_modulation(absent_modulation), messages(messages)
    {
    }

    bool find(TuningField field, long long& value) const override
    {
        const Dvbv5Key& key = get_key(field);
        auto found = values.find(key.key);
        if (found == values.end())
        {
            value = absent_modulation;
            return field == TuningField::modulation;
        }
        value = key.table == nullptr ? read_number(found->second, key.key, messages)
                                     : get_value(key.table, found->second);
        if (field == TuningField::scrambling_sequence_index && is_root_code())
        {
            value = get_gold_code(value, field);
        }
        return true;
    }

    Glib::ustring describe(TuningField field) const override
    {
        return Glib::ustring::compose(_(messages.field), get_key(field).key, name);
    }

private:
    // PLS_MODE 0 (ROOT) says PLS_CODE is a root, 1 (GOLD) a Gold code. The
    // files that leave it out give Gold codes (the lists' "Gold 8").
    bool is_root_code() const
    {
        auto found = values.find("PLS_MODE");
        if (found == values.end() || found->second == "1" || found->second == "GOLD")
        {
            return false;
        }
        if (found->second == "0" || found->second == "ROOT")
        {
            return true;
        }
        throw Exception(Glib::ustring::compose(_(messages.invalid_value), found->second, "PLS_MODE"));
    }

    long long get_gold_code(long long root, TuningField field) const
    {
        uint32_t gold = 0;
        if (root < 0 || root > 0x3FFFF || !convert_root_to_gold(static_cast<uint32_t>(root), gold))
        {
            throw Exception(Glib::ustring::compose(_("Invalid %1: %2 is out of range"), describe(field),
                                                   std::to_string(root)));
        }
        return gold;
    }

    const Glib::ustring& name;
    const std::map<std::string, Glib::ustring>& values;
    long long absent_modulation;
    const Messages& messages;
};

bool is_unusable(const Glib::ustring& delivery_system)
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

struct DeliverySystem
{
    const char* name;
    fe_delivery_system_t system;
    fe_modulation_t absent_modulation;
};

const DeliverySystem delivery_systems[] = {
    {"DVBT", SYS_DVBT, QAM_AUTO},
    {"DVBT2", SYS_DVBT2, QAM_AUTO},
    {"DVBC/ANNEX_A", SYS_DVBC_ANNEX_A, QAM_AUTO},
    {"DVBS", SYS_DVBS, QAM_AUTO},
    {"DVBS2", SYS_DVBS2, QAM_AUTO},
    {"ATSC", SYS_ATSC, VSB_8},
    {"DVBC/ANNEX_B", SYS_DVBC_ANNEX_B, QAM_AUTO},
};

}

Dvbv5TuningFileReader::Dvbv5TuningFileReader(const std::function<void(const Transponder&)>& add)
    : kind(tuning_file), add([add](const Transponder& transponder, const Dvbv5Block&) { add(transponder); })
{
}

Dvbv5TuningFileReader::Dvbv5TuningFileReader(
    Kind kind, const std::function<void(const Transponder&, const Dvbv5Block&)>& add)
    : kind(kind), add(add)
{
}

void Dvbv5TuningFileReader::read_block()
{
    g_debug("Processing entry: '%s'", name.c_str());
    auto found = values.find("DELIVERY_SYSTEM");
    const Glib::ustring delivery_system = found == values.end() ? Glib::ustring() : found->second;
    for (const DeliverySystem& system : delivery_systems)
    {
        if (delivery_system == system.name)
        {
            const Dvbv5Fields fields(name, values, system.absent_modulation, get_messages(kind));
            add(make_transponder(system.system, fields), Dvbv5Block{name, values});
            return;
        }
    }
    if (!is_unusable(delivery_system))
    {
        throw Exception(Glib::ustring::compose(_(get_messages(kind).unknown_system), delivery_system));
    }
    g_debug("Skipping %s transponder '%s'", delivery_system.c_str(), name.c_str());
}

void Dvbv5TuningFileReader::read_line(const Glib::ustring& line)
{
    if (line[0] == '[')
    {
        finish();
        Glib::ustring::size_type close = line.find(']');
        name = line.substr(1, close == Glib::ustring::npos ? Glib::ustring::npos : close - 1);
        in_block = true;
        return;
    }
    Glib::ustring::size_type equals = line.find('=');
    if (!in_block || equals == Glib::ustring::npos)
    {
        throw Exception(_(get_messages(kind).refused_line));
    }
    values[trim_string(line.substr(0, equals)).raw()] = trim_string(line.substr(equals + 1));
}

void Dvbv5TuningFileReader::finish()
{
    if (in_block)
    {
        in_block = false;
        read_block();
        values.clear();
    }
}
