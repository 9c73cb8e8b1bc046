#ifndef QUIVA_DVB_EPG_EVENTS_H
#define QUIVA_DVB_EPG_EVENTS_H

#include "core/common.h"
#include "dvb/epg_event.h"
#include "dvb/epg_event_packed.h"

#include <memory>
#include <mutex>
#include <vector>

// Contiguous: no list node beside each of the hundreds of thousands of events.
typedef std::vector<EpgEventPacked> EpgEventPackedList;

// A channel's guide: its events in ascending start order, held packed.
// EPG collection threads add while the GUI thread reads, searches, prunes
// and saves, so every operation takes the list's own recursive lock;
// look-ups return copies. The database side lives with the channel
// manager, above this layer, and goes through SaveLock. The texts are held
// in a text pool: the channel manager's for the guides it holds, else one
// of the guide's own, made at its first event.
class EpgEvents
{
public:
    EpgEvents() = default;
    // Deep copies, each with its own lock, sharing other's text pool.
    EpgEvents(const EpgEvents& other);
    EpgEvents& operator=(const EpgEvents& other);
    // Takes over other's list and pool, leaving it empty; for loading.
    EpgEvents(EpgEvents&& other);

    // Where the texts of events added from now on go.
    void use_text_pool(const std::shared_ptr<EpgTextPool>& pool);
    // The pool those texts go to (made when there is none yet): for
    // events packed elsewhere and given to add_all.
    EpgTextPool& get_text_pool();

    // Merges by event id: a higher version (or 0 after 31) replaces the
    // stored one, anything else is refused. True when event was inserted.
    bool add(const EpgEvent& event);
    // add for each event in turn, with one look-up table for the whole
    // batch instead of a walk over the list per event, and the events moved
    // in as they are: for loading.
    void add_all(EpgEventPackedList&& events);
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

    // Holds the list's lock from the writing of its rows until their
    // transaction has ended, so the row ids reach the very events written
    // and nothing is marked saved that was not committed.
    class SaveLock
    {
    public:
        explicit SaveLock(EpgEvents& events);
        EpgEventPackedList& get_events() { return owner->events; }
        // After the commit: no unsaved change is left.
        void mark_saved() { owner->dirty = false; }
        // For a save that writes a copy taken under an earlier lock and
        // lets go while it writes: what add has done so far, and after the
        // commit, saved only when nothing was added since that count.
        unsigned long get_change_count() const { return owner->change_count; }
        void mark_saved_since(unsigned long change_count)
        {
            if (owner->change_count == change_count)
            {
                owner->dirty = false;
            }
        }

    private:
        EpgEvents* owner;
        std::unique_lock<std::recursive_mutex> lock;
    };

private:
    // Under the lock. Removes what event outdates; false when the stored
    // one is as new.
    bool make_room(int version_number, EpgEventPackedList::iterator stored);
    // Under the lock: which of incoming add_all keeps, in its order, and
    // which stored events they outdate.
    std::vector<bool> merge_batch(const EpgEventPackedList& incoming, std::vector<bool>& outdated);
    // After the last event starting no later: the list stays in start
    // order and equal starts keep their arrival order.
    EpgEventPackedList::iterator find_position(time_t start_time);

    // Under the lock.
    EpgTextPool& get_pool_locked();

    mutable std::recursive_mutex mutex;
    EpgEventPackedList events;
    bool dirty = true;
    // Every insertion counts, so a save can tell what came after its copy.
    unsigned long change_count = 0;
    std::shared_ptr<EpgTextPool> text_pool;
};

#endif
