#ifndef QUIVA_MANAGERS_CHANNEL_MANAGER_H
#define QUIVA_MANAGERS_CHANNEL_MANAGER_H

#include "dvb/channel.h"
#include "managers/channel_manager_names.h"

#include <functional>
#include <memory>
#include <mutex>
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
    const std::vector<UnreadChannel>& get_unread_channels() const { return unread_channels; }
    const UnreadChannel* find_unread_channel(unsigned int channel_id) const;
    // For the user: which stored channels were kept unread and why; empty
    // when all were read.
    Glib::ustring describe_unread_channels() const;
    // Writes the list as sort_order 1..n (new channels get their ids), the
    // guide, and deletes what no channel owns any more and events that
    // ended more than 10 hours ago, all in one transaction that holds the
    // database lock, with every guide locked from writing until the ids are
    // in. A failure (SQLiteException, among them a file another program
    // keeps busy) rolls back: the file and the list stay as they were, all
    // still to be saved. Names found taken twice are made unique first.
    // Exception after a failed load.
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

    // Appends a copy; Exception past MAX_CHANNELS or for a non-zero id
    // already present. A name already in the list becomes "Name (2)" (or
    // the next free number), logged.
    void add_channel(const Channel& channel);
    void add_channel(Channel&& channel);
    void add_channels(const ChannelList& list);
    void clear();
    // Replaces the whole list and saves it on connection at once.
    void set_channels(const ChannelList& list, Connection& connection);

    void prune_epg_events();

private:
    void load_rows(Connection& connection);
    void take_unread_names();
    // "channel_id NOT IN (...)" of the unread rows, or "1".
    std::string not_unread() const;
    // The channel rows and their deletes; the ids new channels got, by
    // position (0: had one).
    std::vector<int> write_channels(Connection& connection);
    // Whether a stored channel is missing from the list, so that writing
    // the list deletes its row.
    bool stored_channel_goes(Connection& connection) const;
    void delete_old_events(Connection& connection);
    void make_names_unique();

    mutable std::recursive_mutex mutex;
    // Every guide here holds its texts in it, shared across channels.
    std::shared_ptr<EpgTextPool> text_pool = EpgTextPool::create();
    ChannelList channels;
    std::vector<UnreadChannel> unread_channels;
    bool load_failed;
    ChannelManagerNames names;
    bool dirty;
    // Texts left behind by earlier programs are searched for once.
    bool texts_swept;
    // No guide row belongs to a channel that is not stored: until a channel
    // row goes, or an event of a channel not stored is written, the search
    // through every guide row for such rows is left out.
    bool events_swept;
};

#endif
