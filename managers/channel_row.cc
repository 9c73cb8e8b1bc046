#include "managers/channel_row.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/delivery_system.h"
#include "dvb/transponder_factory.h"

namespace {

// One tuning column and the transponder member it holds, for saving;
// loading goes through the transponder factory, which checks each value.
struct TuningColumn
{
    const char* name;
    int (*get)(const Transponder& transponder);
};

#define TUNING_MEMBER(expression) [](const Transponder& t) { return static_cast<int>(expression); }

const TuningColumn QPSK_COLUMNS[] = {
    { "symbol_rate", TUNING_MEMBER(t.frontend_parameters.u.qpsk.symbol_rate) },
    { "fec_inner", TUNING_MEMBER(t.frontend_parameters.u.qpsk.fec_inner) },
    { "polarisation", TUNING_MEMBER(t.polarisation) },
};
const TuningColumn QAM_COLUMNS[] = {
    { "symbol_rate", TUNING_MEMBER(t.frontend_parameters.u.qam.symbol_rate) },
    { "fec_inner", TUNING_MEMBER(t.frontend_parameters.u.qam.fec_inner) },
    { "modulation", TUNING_MEMBER(t.frontend_parameters.u.qam.modulation) },
};
const TuningColumn OFDM_COLUMNS[] = {
    { "bandwidth", TUNING_MEMBER(t.frontend_parameters.u.ofdm.bandwidth) },
    { "code_rate_hp", TUNING_MEMBER(t.frontend_parameters.u.ofdm.code_rate_HP) },
    { "code_rate_lp", TUNING_MEMBER(t.frontend_parameters.u.ofdm.code_rate_LP) },
    { "constellation", TUNING_MEMBER(t.frontend_parameters.u.ofdm.constellation) },
    { "transmission_mode", TUNING_MEMBER(t.frontend_parameters.u.ofdm.transmission_mode) },
    { "guard_interval", TUNING_MEMBER(t.frontend_parameters.u.ofdm.guard_interval) },
    { "hierarchy_information", TUNING_MEMBER(t.frontend_parameters.u.ofdm.hierarchy_information) },
};
const TuningColumn ATSC_COLUMNS[] = {
    { "modulation", TUNING_MEMBER(t.frontend_parameters.u.vsb.modulation) },
};

#undef TUNING_MEMBER

struct TuningColumns
{
    const TuningColumn* begin;
    const TuningColumn* end;
};

template <size_t N>
TuningColumns columns_of(const TuningColumn (&columns)[N])
{
    return { columns, columns + N };
}

TuningColumns get_tuning_columns(int type)
{
    switch (type)
    {
    case FE_QPSK:
        return columns_of(QPSK_COLUMNS);
    case FE_QAM:
        return columns_of(QAM_COLUMNS);
    case FE_OFDM:
        return columns_of(OFDM_COLUMNS);
    case FE_ATSC:
        return columns_of(ATSC_COLUMNS);
    default:
        throw Exception(_("Unknown frontend type"));
    }
}

// The stored tuning columns for the transponder factory, which refuses a
// number no tuner knows (a FEC or modulation beyond its enumeration).
class StoredTuningFields : public TuningFields
{
public:
    StoredTuningFields(Row& row, Row* delivery, const Glib::ustring& name) : row(row), delivery(delivery), name(name)
    {
    }

    bool find(TuningField field, long long& value) const override
    {
        const char* side = get_side_column_name(field);
        if (side != nullptr)
        {
            if (delivery == nullptr)
            {
                return false;
            }
            value = (*delivery)[side].int_value;
            if (field == TuningField::stream_id)
            {
                // Stored signed: NO_STREAM_ID_FILTER as -1.
                value = static_cast<unsigned int>(value);
            }
            return true;
        }
        value = row[get_column_name(field)].int_value;
        return true;
    }

    Glib::ustring describe(TuningField field) const override
    {
        return Glib::ustring::compose(_("%1 of channel '%2'"), get_tuning_field_name(field), name);
    }

private:
    // The side table's column for a field, or nullptr for one of table
    // channel. A satellite's modulation is the side table's: the channel
    // column holds cable and ATSC modulations only.
    const char* get_side_column_name(TuningField field) const
    {
        switch (field)
        {
        case TuningField::rolloff:
            return "rolloff";
        case TuningField::pilot:
            return "pilot";
        case TuningField::stream_id:
            return "stream_id";
        case TuningField::scrambling_sequence_index:
            return "scrambling_sequence_index";
        case TuningField::modulation:
            return row["type"].int_value == FE_QPSK ? "satellite_modulation" : nullptr;
        default:
            return nullptr;
        }
    }

    static const char* get_column_name(TuningField field)
    {
        static const std::pair<TuningField, const char*> names[] = {
            { TuningField::frequency, "frequency" }, { TuningField::inversion, "inversion" },
            { TuningField::symbol_rate, "symbol_rate" }, { TuningField::fec_inner, "fec_inner" },
            { TuningField::modulation, "modulation" }, { TuningField::polarisation, "polarisation" },
            { TuningField::bandwidth, "bandwidth" }, { TuningField::code_rate_hp, "code_rate_hp" },
            { TuningField::code_rate_lp, "code_rate_lp" }, { TuningField::constellation, "constellation" },
            { TuningField::transmission_mode, "transmission_mode" },
            { TuningField::guard_interval, "guard_interval" },
            { TuningField::hierarchy, "hierarchy_information" },
        };
        for (const auto& entry : names)
        {
            if (entry.first == field)
            {
                return entry.second;
            }
        }
        return "";
    }

    Row& row;
    Row* delivery;
    const Glib::ustring& name;
};

}

Row make_channel_row(Channel& channel, int sort_order)
{
    Transponder& transponder = channel.transponder;
    TuningColumns tuning = get_tuning_columns(transponder.frontend_type);
    Row row;
    row["channel_id"].int_value = static_cast<int>(channel.channel_id);
    row["name"].string_value = channel.name;
    row["type"].int_value = transponder.frontend_type;
    row["sort_order"].int_value = sort_order;
    row["mrl"].string_value = channel.mrl;
    row["service_id"].int_value = channel.service_id;
    row["frequency"].int_value = static_cast<int>(transponder.frontend_parameters.frequency);
    row["inversion"].int_value = transponder.frontend_parameters.inversion;
    for (const TuningColumn* column = tuning.begin; column != tuning.end; ++column)
    {
        row[column->name].int_value = column->get(transponder);
    }
    // Signed and unsigned int may alias each other.
    row.auto_increment = reinterpret_cast<int*>(&channel.channel_id);
    return row;
}

Channel read_channel_row(Row& row, Row* delivery)
{
    Channel channel;
    channel.channel_id = static_cast<unsigned int>(row["channel_id"].int_value);
    channel.name = row["name"].string_value;
    // Checked before the cast: fe_type_t cannot hold an unknown stored type.
    get_tuning_columns(row["type"].int_value);
    const fe_delivery_system_t system =
        delivery != nullptr ? static_cast<fe_delivery_system_t>((*delivery)["delivery_system"].int_value)
                            : get_first_generation_system(static_cast<fe_type_t>(row["type"].int_value));
    channel.transponder = make_transponder(system, StoredTuningFields(row, delivery, channel.name));
    channel.sort_order = row["sort_order"].int_value;
    channel.mrl = row["mrl"].string_value;
    channel.service_id = row["service_id"].int_value;
    return channel;
}
