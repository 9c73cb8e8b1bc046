#ifndef QUIVA_DVB_EPG_EVENTS_H
#define QUIVA_DVB_EPG_EVENTS_H

#include "core/common.h"
#include "dvb/epg_event.h"

#include <functional>
#include <mutex>

// A channel's guide: its events in ascending start order. EPG collection
// threads add while the GUI thread reads, searches, prunes and saves, so
// every operation takes the list's own recursive lock; look-ups return
// copies. The database side lives with the channel manager, above this
// layer, and goes through save().
class EpgEvents
{
public:
    EpgEvents() = default;
    // Deep copies, each with its own lock.
    EpgEvents(const EpgEvents& other);
    EpgEvents& operator=(const EpgEvents& other);

    // Merges by event id: a higher version (or 0 after 31) replaces the
    // stored one, anything else is refused. True when event was inserted.
    bool add(const EpgEvent& event);
    // The first event with start <= now <= end.
    bool get_current(EpgEvent& event, time_t now = get_utc_time()) const;
    // Events overlapping the closed interval [start, end].
    EpgEventList get_list(time_t start, time_t end) const;
    // Events not yet ended whose upper-cased title (and, with
    // search_description, subtitle or description) contains text, which the
    // caller passes upper-cased.
    EpgEventList search(const Glib::ustring& text, bool search_description,
                        time_t now = get_utc_time()) const;
    // Drops events that ended more than 10 hours before now; not a change to
    // save, the database rows go by the channel manager's own clean-up.
    void prune(time_t now = get_utc_time());

    bool is_dirty() const;
    size_t size() const;

    // Runs write on the list under the lock, then marks the list saved;
    // when write throws, the list stays dirty.
    void save(const std::function<void(EpgEventList& events)>& write);

private:
    mutable std::recursive_mutex mutex;
    EpgEventList events;
    bool dirty = true;
};

#endif
