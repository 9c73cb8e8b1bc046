#ifndef QUIVA_DVB_EPG_EVENT_H
#define QUIVA_DVB_EPG_EVENT_H

#include <ctime>
#include <glibmm/ustring.h>
#include <list>
#include <vector>

// One language's texts of a guide event.
struct EpgEventText
{
    int epg_event_text_id = 0; // row id, 0 until first saved
    int epg_event_id = 0;      // the owning event's row id, set when saving
    Glib::ustring language;    // ISO 639 code as broadcast; empty for ATSC
    Glib::ustring title;
    Glib::ustring subtitle;
    Glib::ustring description;
};

// One programme of a channel's guide. Times are seconds on the broadcast
// time scale (get_utc_time).
class EpgEvent
{
public:
    int epg_event_id = 0; // row id, 0 until first saved
    int channel_id = 0;
    int version_number = 0; // 5 bits on the air
    int event_id = 0;       // the broadcaster's id, unique within a channel
    time_t start_time = 0; // 64 bits: broadcasts already reach past 2038
    int duration = 0;
    bool save = true; // must be written at the next save
    std::vector<EpgEventText> texts;

    time_t get_end_time() const { return start_time + duration; }

    // The first text; without texts the translated "Unknown title",
    // "Unknown subtitle" and "Unknown description".
    EpgEventText get_default_text() const;
    Glib::ustring get_title() const;
    Glib::ustring get_subtitle() const;
    Glib::ustring get_description() const;

    // Local start time, "%A, %-d %B %Y, %H:%M" in the language's order.
    Glib::ustring get_start_time_text() const;
    // "1 hour, 30 minutes" in the user's language; empty under a minute.
    Glib::ustring get_duration_text() const;
};

typedef std::list<EpgEvent> EpgEventList;

#endif
