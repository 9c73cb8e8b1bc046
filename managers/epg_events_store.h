#ifndef QUIVA_MANAGERS_EPG_EVENTS_STORE_H
#define QUIVA_MANAGERS_EPG_EVENTS_STORE_H

#include "data/statement.h"
#include "data/table_adapter.h"
#include "dvb/epg_events.h"

#include <unordered_set>
#include <vector>

class Connection;

// The guide's side of the database (tables epg_event and epg_event_text).

// Reads guides channel by channel, with its two statements prepared once;
// each channel's events are packed into its guide before the next channel
// is read. Holds the database lock while it lives.
class GuideReader
{
public:
    explicit GuideReader(Connection& connection);

    // Reads the channel's events with their texts (in language order, as
    // always read) and adds them, so the merge rule and the start order
    // hold for loaded data too.
    void read(EpgEvents& epg_events, int channel_id);
    // The same events, their texts in pool, to be added later (add_all) to
    // a guide that uses that pool.
    EpgEventPackedList read_events(int channel_id, EpgTextPool& pool);

private:
    TableAdapter event_adapter;
    TableAdapter text_adapter;
    Statement event_select;
    Statement text_select;
};

// Writes the events that need it inside the caller's transaction and keeps
// the row ids they got; apply() gives them to the events once the
// transaction has committed. The guides must stay locked (SaveLock) from
// write to apply. Holds the database lock while it lives.
class GuideWriter
{
public:
    explicit GuideWriter(Connection& connection);

    void write(EpgEvents::SaveLock& guide);
    // The same from a copy of a guide's events taken earlier; apply() then
    // gives the ids to the copy.
    void write(EpgEventPackedList& events);
    // New row ids into the events and their texts; the events count as saved.
    void apply();
    // Whether every event written so far belongs to one of channel_ids.
    bool writes_only_for(const std::unordered_set<int>& channel_ids) const;

private:
    void write_event(EpgEventPacked& event);
    // Steps the bound statement; the row's id: row_id, or the new one.
    int replace(Statement& statement, int row_id);

    struct Written
    {
        EpgEventPacked* event;
        int epg_event_id;
        size_t first_text; // into text_ids
    };

    Connection& connection;
    TableAdapter event_adapter;
    TableAdapter text_adapter;
    Statement event_replace;
    Statement text_replace;
    std::vector<Written> written;
    std::vector<int> text_ids;
};

// Deletes the texts of every guide event row deleted on connection from now
// on, whether by a DELETE or pushed out by a REPLACE of a new version: a
// temporary trigger of the connection, nothing stored in the file.
void delete_texts_with_their_events(Connection& connection);

// One channel's guide on its own, as the channel manager does for all.
void load_epg_events(EpgEvents& epg_events, Connection& connection, int channel_id);
// Writes the events that need it in one transaction (new row ids written
// back after it committed), then marks them saved; unchanged events are not
// written again. A failure leaves the file and the list as they were.
void save_epg_events(EpgEvents& epg_events, Connection& connection);

#endif
