#include "managers/channel_delivery_systems.h"

#include "data/table_adapter.h"
#include "dvb/delivery_system.h"
#include "managers/side_table.h"

namespace {

const char* const TABLE_NAME = "channel_delivery_system";

Table make_table()
{
    Table table(TABLE_NAME, "channel_id");
    table.add_column("channel_id", Integer, 0, false);
    table.add_column("frequency", Integer, 0, false);
    table.add_column("delivery_system", Integer, 0, false);
    table.add_column("satellite_modulation", Integer, 0, false);
    table.add_column("rolloff", Integer, 0, false);
    table.add_column("pilot", Integer, 0, false);
    table.add_column("stream_id", Integer, 0, false);
    // Added later: add_missing_columns gives an older table this column.
    table.add_column("scrambling_sequence_index", Integer, 0, false);
    return table;
}

Row make_row(const Transponder& transponder, int channel_id)
{
    Row row;
    row["channel_id"].int_value = channel_id;
    row["frequency"].int_value = static_cast<int>(transponder.frontend_parameters.frequency);
    row["delivery_system"].int_value = transponder.get_delivery_system();
    row["satellite_modulation"].int_value = transponder.satellite_modulation;
    row["rolloff"].int_value = transponder.rolloff;
    row["pilot"].int_value = transponder.pilot;
    // NO_STREAM_ID_FILTER is stored as -1: SQLite's integers are signed.
    row["stream_id"].int_value = static_cast<int>(transponder.stream_id);
    row["scrambling_sequence_index"].int_value = static_cast<int>(transponder.scrambling_sequence_index);
    return row;
}

}

void save_delivery_systems(Connection& connection, const ChannelList& channels, const std::vector<int>& ids)
{
    const Table table = make_table();
    DataTable data_table(table);
    for (size_t i = 0; i < channels.size(); i++)
    {
        if (is_second_generation(channels[i].transponder.get_delivery_system()))
        {
            data_table.rows.push_back(make_row(channels[i].transponder, ids[i]));
        }
    }
    rewrite_side_table(connection, table, data_table);
}

ChannelDeliveryRows load_delivery_systems(Connection& connection)
{
    ChannelDeliveryRows rows;
    const Table table = make_table();
    if (!has_side_table(connection, table))
    {
        return rows;
    }
    add_missing_columns(connection, table);
    for (Row& row : TableAdapter(connection, table).select_rows().rows)
    {
        rows[row["channel_id"].int_value] = row;
    }
    return rows;
}

Row* find_delivery_row(ChannelDeliveryRows& rows, Row& channel_row)
{
    auto found = rows.find(channel_row["channel_id"].int_value);
    if (found == rows.end())
    {
        return nullptr;
    }
    Row& row = found->second;
    // Checked before the cast: the enumeration cannot hold any number.
    const int system = row["delivery_system"].int_value;
    fe_type_t family = FE_OFDM;
    const bool same_family = system >= SYS_UNDEFINED && system <= SYS_DVBC_ANNEX_C &&
                             find_frontend_type(static_cast<fe_delivery_system_t>(system), family) &&
                             family == channel_row["type"].int_value;
    // Another program retuned or changed the channel: the row is stale.
    if (!same_family || row["frequency"].int_value != channel_row["frequency"].int_value)
    {
        return nullptr;
    }
    return &found->second;
}
