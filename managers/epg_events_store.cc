#include "managers/epg_events_store.h"

#include "data/connection.h"
#include "data/database_schema.h"
#include "data/table_adapter.h"
#include "dvb/epg_events.h"

#include <glib.h>
#include <string>

namespace {

EpgEvent read_event(Row& row)
{
    EpgEvent event;
    event.epg_event_id = row["epg_event_id"].int_value;
    event.channel_id = row["channel_id"].int_value;
    event.version_number = row["version_number"].int_value;
    event.event_id = row["event_id"].int_value;
    event.start_time = row["start_time"].int_value;
    event.duration = row["duration"].int_value;
    event.save = false;
    return event;
}

EpgEventText read_text(Row& row)
{
    EpgEventText text;
    text.epg_event_text_id = row["epg_event_text_id"].int_value;
    text.epg_event_id = row["epg_event_id"].int_value;
    text.language = row["language"].string_value;
    text.title = row["title"].string_value;
    text.subtitle = row["subtitle"].string_value;
    text.description = row["description"].string_value;
    return text;
}

Row make_event_row(EpgEvent& event)
{
    Row row;
    row["epg_event_id"].int_value = event.epg_event_id;
    row["channel_id"].int_value = event.channel_id;
    row["version_number"].int_value = event.version_number;
    row["event_id"].int_value = event.event_id;
    row["start_time"].int_value = event.start_time;
    row["duration"].int_value = event.duration;
    row.auto_increment = &event.epg_event_id;
    return row;
}

Row make_text_row(const EpgEvent& event, EpgEventText& text)
{
    Row row;
    row["epg_event_text_id"].int_value = text.epg_event_text_id;
    row["epg_event_id"].int_value = event.epg_event_id;
    row["language"].string_value = text.language;
    row["title"].string_value = text.title;
    row["subtitle"].string_value = text.subtitle;
    row["description"].string_value = text.description;
    row.auto_increment = &text.epg_event_text_id;
    return row;
}

void write_events(EpgEventList& events, Connection& connection)
{
    const Schema& schema = get_database_schema();
    const Table& event_table = schema.get_table("epg_event");
    const Table& text_table = schema.get_table("epg_event_text");
    g_debug("Saving %d EPG events", static_cast<int>(events.size()));

    DataTable event_rows(event_table);
    for (EpgEvent& event : events)
    {
        if (event.save)
        {
            event_rows.rows.push_back(make_event_row(event));
        }
    }
    TableAdapter(connection, event_table).replace_rows(event_rows);

    g_debug("Saving EPG event texts");
    DataTable text_rows(text_table);
    for (EpgEvent& event : events)
    {
        if (!event.save)
        {
            continue;
        }
        for (EpgEventText& text : event.texts)
        {
            text.epg_event_id = event.epg_event_id;
            text_rows.rows.push_back(make_text_row(event, text));
        }
        event.save = false;
    }
    TableAdapter(connection, text_table).replace_rows(text_rows);
    g_debug("EPG events saved");
}

}

void load_epg_events(EpgEvents& epg_events, Connection& connection, int channel_id)
{
    const Schema& schema = get_database_schema();
    TableAdapter event_adapter(connection, schema.get_table("epg_event"));
    TableAdapter text_adapter(connection, schema.get_table("epg_event_text"));

    DataTable event_rows = event_adapter.select_rows("channel_id = " + std::to_string(channel_id), "start_time");
    for (Row& event_row : event_rows.rows)
    {
        EpgEvent event = read_event(event_row);
        DataTable text_rows = text_adapter.select_rows("epg_event_id = " + std::to_string(event.epg_event_id));
        for (Row& text_row : text_rows.rows)
        {
            event.texts.push_back(read_text(text_row));
        }
        epg_events.add(event);
    }
}

void save_epg_events(EpgEvents& epg_events, Connection& connection)
{
    epg_events.save([&connection](EpgEventList& events) { write_events(events, connection); });
}
