#ifndef QUIVA_MANAGERS_CHANNEL_MANAGER_H
#define QUIVA_MANAGERS_CHANNEL_MANAGER_H

#include "dvb/channel.h"

#include <mutex>

class Connection;

// The process-wide owner of the user's channel list, in the user's order,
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

    // Appends the stored channels in stored order, each with its guide.
    void load(Connection& connection);
    // Writes the list as sort_order 1..n (new channels get their ids), the
    // guide, and deletes what no channel owns any more and events that
    // ended more than 10 hours ago.
    void save(Connection& connection);
    // Unsaved list changes, or any channel's guide changed.
    bool is_dirty() const;

    // The list itself, without the lock: for the GUI thread.
    ChannelList& get_channels() { return channels; }

    Channel* find_channel(unsigned int channel_id);
    // Exception "Channel '%1' not found".
    Channel& get_channel_by_id(unsigned int channel_id);
    // Exception "Invalid channel index".
    Channel& get_channel_by_index(unsigned int index);
    // By transponder frequency and service id: how guide data finds its
    // channel.
    Channel* find_channel(unsigned int frequency, int service_id);

    // Appends a copy; Exception past MAX_CHANNELS or for a non-zero id
    // already present.
    void add_channel(const Channel& channel);
    void add_channels(const ChannelList& list);
    void clear();
    // Replaces the whole list and saves it on connection at once.
    void set_channels(const ChannelList& list, Connection& connection);

    void prune_epg_events();

private:
    mutable std::recursive_mutex mutex;
    ChannelList channels;
    bool dirty;
};

ChannelManager& get_channel_manager();

#endif
