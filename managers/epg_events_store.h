#ifndef QUIVA_MANAGERS_EPG_EVENTS_STORE_H
#define QUIVA_MANAGERS_EPG_EVENTS_STORE_H

class Connection;
class EpgEvents;

// The guide's side of the database (tables epg_event and epg_event_text).

// Reads the channel's events and adds them, so the merge rule and the
// start order hold for loaded data too.
void load_epg_events(EpgEvents& epg_events, Connection& connection, int channel_id);
// Writes the events that need it (new row ids written back), then marks
// them saved; unchanged events are not written again.
void save_epg_events(EpgEvents& epg_events, Connection& connection);

#endif
