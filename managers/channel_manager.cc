#include "managers/channel_manager.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "data/connection.h"
#include "data/database_schema.h"
#include "data/table_adapter.h"
#include "managers/channel_row.h"
#include "managers/epg_events_store.h"

#include <glib.h>
#include <string>

namespace {

typedef std::lock_guard<std::recursive_mutex> Lock;

const time_t EPG_EVENT_KEEP_SECONDS = 36000; // 10 hours after their end

}

ChannelManager::ChannelManager() : dirty(true)
{
}

void ChannelManager::load(Connection& connection)
{
    Lock lock(mutex);
    TableAdapter adapter(connection, get_database_schema().get_table("channel"));
    DataTable data_table = adapter.select_rows("", "sort_order");
    g_debug("Loading channels ...");
    for (Row& row : data_table.rows)
    {
        Channel channel = read_channel_row(row);
        g_debug("Loading channel '%s'", channel.name.c_str());
        load_epg_events(channel.epg_events, connection, static_cast<int>(channel.channel_id));
        add_channel(channel);
    }
    g_debug("Channels loaded");
}

void ChannelManager::save(Connection& connection)
{
    const Schema& schema = get_database_schema();
    const Table& channel_table = schema.get_table("channel");
    TableAdapter adapter(connection, channel_table);
    DataTable data_table(channel_table);

    g_debug("Saving channels");
    // Whatever is still 0 after the replace below is no longer in the list.
    adapter.update_rows("sort_order = 0");

    Lock lock(mutex);
    for (size_t position = 0; position < channels.size(); position++)
    {
        Channel& channel = channels[position];
        g_debug("Saving channel '%s'", channel.name.c_str());
        data_table.rows.push_back(make_channel_row(channel, static_cast<int>(position + 1)));
        g_debug("Channel '%s' saved", channel.name.c_str());
    }
    adapter.replace_rows(data_table);
    adapter.delete_rows("sort_order = 0");

    TableAdapter scheduled_recording_adapter(connection, schema.get_table("scheduled_recording"));
    TableAdapter epg_event_adapter(connection, schema.get_table("epg_event"));
    TableAdapter epg_event_text_adapter(connection, schema.get_table("epg_event_text"));
    scheduled_recording_adapter.delete_rows("CHANNEL_ID NOT IN (SELECT CHANNEL_ID FROM CHANNEL)");
    epg_event_adapter.delete_rows("CHANNEL_ID NOT IN (SELECT CHANNEL_ID FROM CHANNEL)");
    g_debug("Channels saved");

    for (Channel& channel : channels)
    {
        g_debug("Saving EPG events for '%s'", channel.name.c_str());
        save_epg_events(channel.epg_events, connection);
    }

    g_debug("Deleting old EPG events");
    time_t expired = get_utc_time() - EPG_EVENT_KEEP_SECONDS;
    epg_event_adapter.delete_rows("(START_TIME+DURATION)<" + std::to_string(expired));
    epg_event_text_adapter.delete_rows("EPG_EVENT_ID NOT IN (SELECT EPG_EVENT_ID FROM EPG_EVENT)");

    dirty = false;
    g_debug("EPG events saved");
}

bool ChannelManager::is_dirty() const
{
    Lock lock(mutex);
    if (dirty)
    {
        return true;
    }
    for (const Channel& channel : channels)
    {
        if (channel.epg_events.is_dirty())
        {
            return true;
        }
    }
    return false;
}

Channel* ChannelManager::find_channel(unsigned int channel_id)
{
    Lock lock(mutex);
    for (Channel& channel : channels)
    {
        if (channel.channel_id == channel_id)
        {
            return &channel;
        }
    }
    return nullptr;
}

Channel& ChannelManager::get_channel_by_id(unsigned int channel_id)
{
    Lock lock(mutex);
    Channel* channel = find_channel(channel_id);
    if (channel == nullptr)
    {
        throw Exception(Glib::ustring::compose(_("Channel '%1' not found"), std::to_string(channel_id)));
    }
    return *channel;
}

Channel& ChannelManager::get_channel_by_index(unsigned int index)
{
    Lock lock(mutex);
    if (index >= channels.size())
    {
        throw Exception(_("Invalid channel index"));
    }
    return channels[index];
}

Channel* ChannelManager::find_channel(unsigned int frequency, int service_id)
{
    Lock lock(mutex);
    for (Channel& channel : channels)
    {
        if (channel.get_transponder_frequency() == frequency && channel.service_id == service_id)
        {
            return &channel;
        }
    }
    return nullptr;
}

void ChannelManager::add_channel(const Channel& channel)
{
    Lock lock(mutex);
    if (channels.size() >= MAX_CHANNELS)
    {
        throw Exception(Glib::ustring::compose(
            g_dngettext(GETTEXT_PACKAGE, "Failed to add channel: You cannot have more than 1 channel",
                        "Failed to add channel: You cannot have more than %1 channels", MAX_CHANNELS),
            std::to_string(MAX_CHANNELS)));
    }
    if (channel.channel_id != 0 && find_channel(channel.channel_id) != nullptr)
    {
        throw Exception("Failed to add channel: channel id already exists");
    }
    channels.push_back(channel);
    g_debug("Channel '%s' added", channel.name.c_str());
}

void ChannelManager::add_channels(const ChannelList& list)
{
    Lock lock(mutex);
    for (const Channel& channel : list)
    {
        add_channel(channel);
    }
}

void ChannelManager::clear()
{
    Lock lock(mutex);
    channels.clear();
    g_debug("Channels cleared");
}

void ChannelManager::set_channels(const ChannelList& list, Connection& connection)
{
    Lock lock(mutex);
    g_debug("Setting channels");
    clear();
    add_channels(list);
    save(connection);
    g_debug("Finished setting channels");
}

void ChannelManager::prune_epg_events()
{
    Lock lock(mutex);
    for (Channel& channel : channels)
    {
        channel.epg_events.prune();
    }
}

ChannelManager& get_channel_manager()
{
    static ChannelManager channel_manager;
    return channel_manager;
}
