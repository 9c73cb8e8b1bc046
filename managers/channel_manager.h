#ifndef QUIVA_MANAGERS_CHANNEL_MANAGER_H
#define QUIVA_MANAGERS_CHANNEL_MANAGER_H

#include "dvb/channel.h"
#include "managers/channel_manager_names.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

class Connection;

// A stored channel row that could not be read (a value no tuner knows, from
// a damaged or hand-edited file): it stays in the file as it is, saves
// neither rewrite nor delete it, and its name stays taken.
struct UnreadChannel
{
    int channel_id;
    Glib::ustring name;
    Glib::ustring reason;
};

// The owner of the user's channel list, in the user's order,
// each channel carrying its guide. Loads and saves the list (with the guide
// and the clean-up of rows no longer belonging to any channel). The list is
// reshaped only by clear, add_channel and set_channels, which run only while
// no stream or EPG thread refers into it.
class ChannelManager
{
public:
    static const unsigned int MAX_CHANNELS = 10000;

    ChannelManager();
    ChannelManager(const ChannelManager&) = delete;
    ChannelManager& operator=(const ChannelManager&) = delete;

    // Appends the stored channels in stored order, each with its guide; a
    // row that cannot be read is logged, kept aside (get_unread_channels)
    // and the load goes on. Any other failure propagates, and from then on
    // save refuses, since it would delete the rows not loaded.
    void load(Connection& connection);
    // The same in two steps, so that the window need not wait for the
    // guide: load_channels appends the channels with empty guides, each
    // marked as still to load; load_guides then reads the stored guides in
    // list order, in batches that hold no lock of this manager while they
    // read, so it may run on a thread of its own while the list is used,
    // and calls loaded after each batch. It ends early when stop says so;
    // a failure propagates. A guide not yet loaded is never saved (its
    // changes wait for its load): writing it would treat the events still
    // in the file as gone.
    void load_channels(Connection& connection);
    void load_guides(Connection& connection, const std::function<bool()>& stop,
                     const std::function<void()>& loaded);
    // Whether every loaded channel's stored guide is in memory.
    bool are_guides_loaded() const;
    const std::vector<UnreadChannel>& get_unread_channels() const { return unread_channels; }
    const UnreadChannel* find_unread_channel(unsigned int channel_id) const;
    // For the user: which stored channels were kept unread and why; empty
    // when all were read.
    Glib::ustring describe_unread_channels() const;
    // Writes the list as sort_order 1..n (new channels get their ids), the
    // guide, and deletes what no channel owns any more and events that
    // ended more than 10 hours ago, all in one transaction that holds the
    // database lock. It writes a copy of the channels and of the events
    // still to be saved, taken one channel at a time, and locks neither the
    // list nor a guide while it writes, so it may run on a worker while the
    // GUI and the EPG threads go on; after the commit the row ids go to the
    // events written, and what arrived meanwhile stays to be saved. A list
    // replaced meanwhile (set_channels saves itself) ends it without
    // writing or with nothing given back. A failure (SQLiteException, among
    // them a file another program keeps busy) rolls back: the file and the
    // list stay as they were, all still to be saved. Names found taken
    // twice are made unique first. Exception after a failed load. A guide
    // still to load is left out (its channel row is written).
    void save(Connection& connection);
    // Unsaved list changes, or any channel's guide changed.
    bool is_dirty() const;

    // The list itself, without the lock: for the GUI thread.
    ChannelList& get_channels() { return channels; }
    // The pool of the guides' texts of every channel added or loaded here.
    const EpgTextPool& get_text_pool() const { return *text_pool; }

    Channel* find_channel(unsigned int channel_id);
    // Exception "Channel '%1' not found".
    Channel& get_channel_by_id(unsigned int channel_id);
    // Exception "Invalid channel index".
    Channel& get_channel_by_index(unsigned int index);
    // Runs action on the channel of that transponder frequency and service
    // id while holding the lock, so the list cannot be reshaped under it
    // (how the EPG thread files guide data); false when there is none.
    bool with_channel(unsigned int frequency, int service_id, const std::function<void(Channel&)>& action);

    // visit on each channel in list order, under the lock one channel at a
    // time (for a worker: the GUI waits for one visit at most); ends when
    // visit returns false or the list is replaced meanwhile.
    void visit_channels(const std::function<bool(Channel&)>& visit);

    // Appends a copy; Exception past MAX_CHANNELS or for a non-zero id
    // already present. A name already in the list becomes "Name (2)" (or
    // the next free number), logged.
    void add_channel(const Channel& channel);
    void add_channel(Channel&& channel);
    void add_channels(const ChannelList& list);
    void clear();
    // Replaces the whole list and saves it on connection at once.
    void set_channels(const ChannelList& list, Connection& connection);

    // One channel at a time, so neither the GUI nor an EPG thread waits
    // long for the list; stops when the list is replaced meanwhile.
    void prune_epg_events();

private:
    void load_rows(Connection& connection, bool with_guides);
    // The ids of the next channels whose guide is still to load, in list
    // order from position, at most count.
    std::vector<unsigned int> next_guides_to_load(size_t& position, size_t count);
    struct SaveCopy;
    // What save writes, taken under the lock one channel at a time; false
    // when the list was replaced meanwhile.
    bool copy_for_save(SaveCopy& copy);
    // The copy's transaction; new ids by position (0: had one).
    std::vector<int> write_copy(Connection& connection, SaveCopy& copy, bool& only_stored_channels);
    // The ids and the saved events back into the list, one channel at a time.
    void apply_saved(SaveCopy& copy, const std::vector<int>& new_ids, bool only_stored_channels);

    void take_unread_names();
    // "channel_id NOT IN (...)" of the unread rows, or "1".
    std::string not_unread() const;
    // The channel rows and their deletes; the ids new channels got, by
    // position (0: had one).
    std::vector<int> write_channels(Connection& connection, SaveCopy& copy);
    // Whether a stored channel is missing from the copy, so that writing
    // the list deletes its row.
    bool stored_channel_goes(Connection& connection, const SaveCopy& copy) const;
    void delete_old_events(Connection& connection, bool texts_swept_before);
    void make_names_unique();

    mutable std::recursive_mutex mutex;
    // Every guide here holds its texts in it, shared across channels.
    std::shared_ptr<EpgTextPool> text_pool = EpgTextPool::create();
    ChannelList channels;
    std::vector<UnreadChannel> unread_channels;
    bool load_failed;
    // Channels whose stored guide is not in memory yet; their guides are
    // not saved until it is.
    std::unordered_set<unsigned int> guides_to_load;
    ChannelManagerNames names;
    bool dirty;
    // Texts left behind by earlier programs are searched for once.
    bool texts_swept;
    // No guide row belongs to a channel that is not stored: until a channel
    // row goes, or an event of a channel not stored is written, the search
    // through every guide row for such rows is left out.
    bool events_swept;
    // Counts every reshaping of the list (clear, add_channel), so a save
    // or prune working through it channel by channel sees a replacement.
    unsigned long list_generation;
};

#endif
