#include "managers/channel_row.h"

#include "core/exception.h"
#include "core/i18n.h"

namespace {

// One tuning column and the transponder member it holds. Saving and loading
// go through the same list, so loading mirrors saving.
struct TuningColumn
{
    const char* name;
    int (*get)(const Transponder& transponder);
    void (*set)(Transponder& transponder, int value);
};

#define TUNING_MEMBER(expression)                                              \
    [](const Transponder& t) { return static_cast<int>(expression); },        \
    [](Transponder& t, int value) { expression = static_cast<decltype(expression)>(value); }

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

Channel read_channel_row(Row& row)
{
    Channel channel;
    Transponder& transponder = channel.transponder;
    channel.channel_id = static_cast<unsigned int>(row["channel_id"].int_value);
    channel.name = row["name"].string_value;
    // Checked before the cast: fe_type_t cannot hold an unknown stored type.
    TuningColumns tuning = get_tuning_columns(row["type"].int_value);
    transponder.frontend_type = static_cast<fe_type_t>(row["type"].int_value);
    channel.sort_order = row["sort_order"].int_value;
    channel.mrl = row["mrl"].string_value;
    channel.service_id = row["service_id"].int_value;
    transponder.frontend_parameters.frequency = static_cast<unsigned int>(row["frequency"].int_value);
    transponder.frontend_parameters.inversion = static_cast<fe_spectral_inversion_t>(row["inversion"].int_value);
    for (const TuningColumn* column = tuning.begin; column != tuning.end; ++column)
    {
        column->set(transponder, row[column->name].int_value);
    }
    return channel;
}
