#include "data/database_schema.h"

namespace {

struct ColumnDefinition
{
    const char* name;
    ColumnType type;
    int size;
    bool nullable;
};

void add_table(Schema& schema, const char* name, const char* primary_key,
               std::initializer_list<ColumnDefinition> columns,
               std::initializer_list<std::vector<Glib::ustring>> unique_constraints)
{
    Table table(name, primary_key);
    for (const ColumnDefinition& column : columns)
    {
        table.add_column(column.name, column.type, column.size, column.nullable);
    }
    for (const std::vector<Glib::ustring>& constraint : unique_constraints)
    {
        table.add_unique_constraint(constraint);
    }
    schema.add_table(table);
}

}

void build_database_schema(Schema& schema)
{
    // The primary keys' nullability is never written: they become
    // "PRIMARY KEY AUTOINCREMENT".
    add_table(schema, "channel", "channel_id", {
        { "channel_id", Integer, 0, false },
        { "name", Char, 50, false },
        { "type", Integer, 0, false },
        { "sort_order", Integer, 0, false },
        { "mrl", Char, 1024, true },
        { "service_id", Integer, 0, true },
        { "frequency", Integer, 0, true },
        { "inversion", Integer, 0, true },
        { "bandwidth", Integer, 0, true },
        { "code_rate_hp", Integer, 0, true },
        { "code_rate_lp", Integer, 0, true },
        { "constellation", Integer, 0, true },
        { "transmission_mode", Integer, 0, true },
        { "guard_interval", Integer, 0, true },
        { "hierarchy_information", Integer, 0, true },
        { "symbol_rate", Integer, 0, true },
        { "fec_inner", Integer, 0, true },
        { "modulation", Integer, 0, true },
        { "polarisation", Integer, 0, true },
    }, { { "name" } });

    add_table(schema, "epg_event", "epg_event_id", {
        { "epg_event_id", Integer, 0, false },
        { "channel_id", Integer, 0, false },
        { "version_number", Integer, 0, false },
        { "event_id", Integer, 0, false },
        { "start_time", Integer, 0, false },
        { "duration", Integer, 0, false },
    }, { { "channel_id", "event_id" } });

    add_table(schema, "epg_event_text", "epg_event_text_id", {
        { "epg_event_text_id", Integer, 0, false },
        { "epg_event_id", Integer, 0, false },
        { "language", Char, 3, false },
        { "title", Char, 200, false },
        { "subtitle", Char, 200, false },
        { "description", Char, 1000, false },
    }, { { "epg_event_id", "language" } });

    add_table(schema, "scheduled_recording", "scheduled_recording_id", {
        { "scheduled_recording_id", Integer, 0, false },
        { "description", Char, 200, false },
        { "recurring_type", Integer, 0, false },
        { "action_after", Integer, 0, false },
        { "channel_id", Integer, 0, false },
        { "start_time", Integer, 0, false },
        { "duration", Integer, 0, false },
        { "device", Char, 200, false },
    }, {});

    add_table(schema, "version", "", {
        { "value", Integer, 0, false },
    }, {});
}

Schema make_database_schema()
{
    Schema schema;
    build_database_schema(schema);
    return schema;
}
