#include "managers/epg_events_store.h"

#include "data/connection.h"
#include "core/exception.h"
#include "data/transaction.h"

#include <algorithm>
#include <glib.h>

namespace {

// Column numbers of the two tables, in their definition order: result
// columns as they are, parameters one more.
enum EventColumn
{
    EVENT_ROW_ID,
    EVENT_CHANNEL_ID,
    EVENT_VERSION_NUMBER,
    EVENT_EVENT_ID,
    EVENT_START_TIME,
    EVENT_DURATION
};

enum TextColumn
{
    TEXT_ROW_ID,
    TEXT_EVENT_ROW_ID,
    TEXT_LANGUAGE,
    TEXT_TITLE,
    TEXT_SUBTITLE,
    TEXT_DESCRIPTION
};

int parameter(int column)
{
    return column + 1;
}

const Table& event_table(const Connection& connection)
{
    return connection.get_schema().get_table("epg_event");
}

const Table& text_table(const Connection& connection)
{
    return connection.get_schema().get_table("epg_event_text");
}

EpgEvent read_event(Statement& row)
{
    EpgEvent event;
    event.epg_event_id = row.get_int(EVENT_ROW_ID);
    event.channel_id = row.get_int(EVENT_CHANNEL_ID);
    event.version_number = row.get_int(EVENT_VERSION_NUMBER);
    event.event_id = row.get_int(EVENT_EVENT_ID);
    event.start_time = static_cast<time_t>(row.get_int64(EVENT_START_TIME));
    event.duration = row.get_int(EVENT_DURATION);
    event.save = false;
    return event;
}

// Row ids are never 0, so 0 leaves the primary key unbound: a new id.
void bind_row_id(Statement& statement, int column, int id)
{
    if (id != 0)
    {
        statement.set_int_parameter(parameter(column), id);
    }
}

void check_columns(const TableAdapter& adapter, std::initializer_list<const char*> names)
{
    int index = 0;
    for (const char* name : names)
    {
        if (adapter.get_column_index(name) != index++)
        {
            throw Exception(Glib::ustring::compose("Column '%1' has moved", name));
        }
    }
}

// The column order the enums above rely on.
void check_guide_columns(const TableAdapter& event_adapter, const TableAdapter& text_adapter)
{
    check_columns(event_adapter, { "epg_event_id", "channel_id", "version_number", "event_id", "start_time", "duration" });
    check_columns(text_adapter, { "epg_event_text_id", "epg_event_id", "language", "title", "subtitle", "description" });
}

}

GuideReader::GuideReader(Connection& connection)
    : event_adapter(connection, event_table(connection)), text_adapter(connection, text_table(connection)),
      event_select(event_adapter.prepare_select("channel_id = :channel_id", "start_time")),
      text_select(text_adapter.prepare_select(
          "epg_event_id IN (SELECT epg_event_id FROM epg_event WHERE channel_id = :channel_id)",
          "epg_event_id, language"))
{
    check_guide_columns(event_adapter, text_adapter);
}

void GuideReader::read(EpgEvents& epg_events, int channel_id)
{
    epg_events.add_all(read_events(channel_id, epg_events.get_text_pool()));
}

EpgEventPackedList GuideReader::read_events(int channel_id, EpgTextPool& pool)
{
    EpgEventPackedList events;
    event_select.set_int_parameter(1, channel_id);
    while (event_select.step() == SQLITE_ROW)
    {
        events.emplace_back(read_event(event_select), pool);
    }
    event_select.reset();

    // The texts come in event row id order, the events in start order.
    std::vector<EpgEventPacked*> by_row_id;
    by_row_id.reserve(events.size());
    for (EpgEventPacked& event : events)
    {
        by_row_id.push_back(&event);
    }
    std::sort(by_row_id.begin(), by_row_id.end(),
              [](const EpgEventPacked* a, const EpgEventPacked* b) { return a->epg_event_id < b->epg_event_id; });
    auto owner = by_row_id.begin();
    EpgEventPacked::TextPacker packer;
    text_select.set_int_parameter(1, channel_id);
    while (text_select.step() == SQLITE_ROW)
    {
        const int event_row_id = text_select.get_int(TEXT_EVENT_ROW_ID);
        if (!packer.empty() && (*owner)->epg_event_id != event_row_id)
        {
            packer.pack_into(**owner, pool);
        }
        while (owner != by_row_id.end() && (*owner)->epg_event_id < event_row_id)
        {
            ++owner;
        }
        if (owner != by_row_id.end() && (*owner)->epg_event_id == event_row_id)
        {
            // Straight from the row into the block: language, title,
            // subtitle, description are the columns' own order.
            const char* bytes[4];
            size_t lengths[4];
            for (int field = 0; field < 4; field++)
            {
                bytes[field] = text_select.get_text_bytes(TEXT_LANGUAGE + field, lengths[field]);
            }
            packer.add(text_select.get_int(TEXT_ROW_ID), event_row_id, bytes, lengths);
        }
    }
    if (!packer.empty())
    {
        packer.pack_into(**owner, pool);
    }
    text_select.reset();
    return events;
}

GuideWriter::GuideWriter(Connection& connection)
    : connection(connection), event_adapter(connection, event_table(connection)), text_adapter(connection, text_table(connection)),
      event_replace(event_adapter.prepare_replace()), text_replace(text_adapter.prepare_replace())
{
    check_guide_columns(event_adapter, text_adapter);
}

void GuideWriter::write(EpgEvents::SaveLock& guide)
{
    write(guide.get_events());
}

void GuideWriter::write(EpgEventPackedList& events)
{
    g_debug("Saving %d EPG events", static_cast<int>(events.size()));
    for (EpgEventPacked& event : events)
    {
        if (event.save)
        {
            write_event(event);
        }
    }
}

void GuideWriter::write_event(EpgEventPacked& event)
{
    bind_row_id(event_replace, EVENT_ROW_ID, event.epg_event_id);
    event_replace.set_int_parameter(parameter(EVENT_CHANNEL_ID), event.channel_id);
    event_replace.set_int_parameter(parameter(EVENT_VERSION_NUMBER), event.version_number);
    event_replace.set_int_parameter(parameter(EVENT_EVENT_ID), event.event_id);
    event_replace.set_int64_parameter(parameter(EVENT_START_TIME), event.start_time);
    event_replace.set_int_parameter(parameter(EVENT_DURATION), event.duration);
    const int row_id = replace(event_replace, event.epg_event_id);
    written.push_back({ &event, row_id, text_ids.size() });
    for (size_t index = 0; index < event.get_text_count(); index++)
    {
        const EpgEventPacked::Text text = event.get_text(index);
        bind_row_id(text_replace, TEXT_ROW_ID, text.epg_event_text_id);
        text_replace.set_int_parameter(parameter(TEXT_EVENT_ROW_ID), row_id);
        // language, title, subtitle, description: the columns' own order.
        for (int field = 0; field < 4; field++)
        {
            text_replace.set_text_parameter(parameter(TEXT_LANGUAGE + field), text.bytes[field], text.lengths[field]);
        }
        text_ids.push_back(replace(text_replace, text.epg_event_text_id));
    }
}

int GuideWriter::replace(Statement& statement, int row_id)
{
    statement.step();
    statement.reset();
    return row_id != 0 ? row_id : static_cast<int>(connection.get_last_insert_rowid());
}

void GuideWriter::apply()
{
    for (const Written& entry : written)
    {
        EpgEventPacked& event = *entry.event;
        event.epg_event_id = entry.epg_event_id;
        event.set_text_ids(text_ids.data() + entry.first_text, entry.epg_event_id);
        event.save = false;
    }
    written.clear();
    text_ids.clear();
}

bool GuideWriter::writes_only_for(const std::unordered_set<int>& channel_ids) const
{
    return std::all_of(written.begin(), written.end(),
                       [&](const Written& entry) { return channel_ids.count(entry.event->channel_id) != 0; });
}

void delete_texts_with_their_events(Connection& connection)
{
    Statement::execute(connection,
        "CREATE TEMP TRIGGER IF NOT EXISTS epg_event_texts_go_with_their_event AFTER DELETE ON main.epg_event "
        "BEGIN DELETE FROM epg_event_text WHERE epg_event_id = old.epg_event_id; END");
}

void load_epg_events(EpgEvents& epg_events, Connection& connection, int channel_id)
{
    GuideReader(connection).read(epg_events, channel_id);
}

void save_epg_events(EpgEvents& epg_events, Connection& connection)
{
    EpgEvents::SaveLock guide(epg_events);
    Transaction transaction(connection);
    GuideWriter writer(connection);
    writer.write(guide);
    transaction.commit();
    writer.apply();
    guide.mark_saved();
    g_debug("EPG events saved");
}
