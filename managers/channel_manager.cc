#include "managers/channel_manager.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "data/connection.h"
#include "data/database_schema.h"
#include "data/table_adapter.h"
#include "data/transaction.h"
#include "managers/channel_delivery_systems.h"
#include "managers/channel_row.h"
#include "managers/epg_events_store.h"

#include <glib.h>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

typedef std::lock_guard<std::recursive_mutex> Lock;

const time_t EPG_EVENT_KEEP_SECONDS = 36000; // 10 hours after their end

}

ChannelManager::ChannelManager()
    : load_failed(false), dirty(true), texts_swept(false), events_swept(false), list_generation(0)
{
}

void ChannelManager::load(Connection& connection)
{
    Lock lock(mutex);
    try
    {
        load_rows(connection, true);
    }
    catch (...)
    {
        load_failed = true;
        throw;
    }
}

void ChannelManager::load_channels(Connection& connection)
{
    Lock lock(mutex);
    try
    {
        load_rows(connection, false);
    }
    catch (...)
    {
        load_failed = true;
        throw;
    }
}

void ChannelManager::load_rows(Connection& connection, bool with_guides)
{
    TableAdapter adapter(connection, connection.get_schema().get_table("channel"));
    DataTable data_table = adapter.select_rows("", "sort_order");
    g_debug("Loading channels ...");
    // Room for all at once: growing the vector would copy every guide.
    channels.reserve(channels.size() + data_table.rows.size());
    std::unique_ptr<GuideReader> guides(with_guides ? new GuideReader(connection) : nullptr);
    ChannelDeliveryRows delivery_rows = load_delivery_systems(connection);
    for (Row& row : data_table.rows)
    {
        Channel channel;
        try
        {
            channel = read_channel_row(row, find_delivery_row(delivery_rows, row));
        }
        catch (const Exception& exception)
        {
            UnreadChannel unread{ static_cast<int>(row["channel_id"].int_value), row["name"].string_value, exception.what() };
            g_message("Channel '%s' kept unread in the database: %s", unread.name.c_str(), unread.reason.c_str());
            names.take(unread.name);
            unread_channels.push_back(std::move(unread));
            continue;
        }
        g_debug("Loading channel '%s'", channel.name.c_str());
        channel.epg_events.use_text_pool(text_pool);
        if (guides)
        {
            guides->read(channel.epg_events, static_cast<int>(channel.channel_id));
        }
        else
        {
            guides_to_load.insert(channel.channel_id);
        }
        add_channel(std::move(channel));
    }
    g_debug("Channels loaded");
}

void ChannelManager::load_guides(Connection& connection, const std::function<bool()>& stop,
                                 const std::function<void()>& loaded)
{
    // Some twenty milliseconds of reading at 300 events a channel: the
    // database lock is free between batches for the saves.
    const size_t BATCH = 32;
    size_t position = 0;
    while (!stop())
    {
        const std::vector<unsigned int> ids = next_guides_to_load(position, BATCH);
        if (ids.empty())
        {
            break;
        }
        std::vector<EpgEventPackedList> read(ids.size());
        {
            GuideReader reader(connection);
            for (size_t i = 0; i < ids.size(); i++)
            {
                read[i] = reader.read_events(static_cast<int>(ids[i]), *text_pool);
            }
        }
        {
            Lock lock(mutex);
            for (size_t i = 0; i < ids.size(); i++)
            {
                // A channel removed meanwhile took its stored guide along.
                Channel* channel = guides_to_load.erase(ids[i]) != 0 ? find_channel(ids[i]) : nullptr;
                if (channel != nullptr)
                {
                    channel->epg_events.add_all(std::move(read[i]));
                }
            }
        }
        loaded();
    }
}

std::vector<unsigned int> ChannelManager::next_guides_to_load(size_t& position, size_t count)
{
    Lock lock(mutex);
    std::vector<unsigned int> ids;
    // A list replaced or reordered meanwhile may hold guides still to load
    // before position: a second pass from the start finds them.
    for (int pass = 0; pass < 2 && ids.empty() && !guides_to_load.empty(); pass++)
    {
        position = pass == 0 ? position : 0;
        for (; position < channels.size() && ids.size() < count; position++)
        {
            if (guides_to_load.count(channels[position].channel_id) != 0)
            {
                ids.push_back(channels[position].channel_id);
            }
        }
    }
    if (ids.empty())
    {
        // What is left belongs to channels no longer in the list.
        guides_to_load.clear();
    }
    return ids;
}

bool ChannelManager::are_guides_loaded() const
{
    Lock lock(mutex);
    return guides_to_load.empty();
}

const UnreadChannel* ChannelManager::find_unread_channel(unsigned int channel_id) const
{
    for (const UnreadChannel& unread : unread_channels)
    {
        if (unread.channel_id == static_cast<int>(channel_id))
        {
            return &unread;
        }
    }
    return nullptr;
}

Glib::ustring ChannelManager::describe_unread_channels() const
{
    if (unread_channels.empty())
    {
        return Glib::ustring();
    }
    if (unread_channels.size() == 1)
    {
        return Glib::ustring::compose(_("Channel '%1' is kept unchanged, not loaded: %2"),
                                      unread_channels[0].name, unread_channels[0].reason);
    }
    Glib::ustring names_text;
    for (const UnreadChannel& unread : unread_channels)
    {
        names_text += (names_text.empty() ? "'" : ", '") + unread.name + "'";
    }
    const unsigned long count = unread_channels.size();
    return Glib::ustring::compose(
        g_dngettext(GETTEXT_PACKAGE, "%1 channel is kept unchanged, not loaded: %2",
                    "%1 channels are kept unchanged, not loaded: %2", count),
        std::to_string(count), names_text);
}

std::string ChannelManager::not_unread() const
{
    if (unread_channels.empty())
    {
        return "1";
    }
    std::string ids;
    for (const UnreadChannel& unread : unread_channels)
    {
        ids += (ids.empty() ? "" : ",") + std::to_string(unread.channel_id);
    }
    return "channel_id NOT IN (" + ids + ")";
}

struct ChannelManager::SaveCopy
{
    unsigned long generation = 0;
    // The channels without their guides.
    ChannelList channels;
    struct Guide
    {
        EpgEventPackedList events; // those still to be saved
        unsigned long change_count = 0;
        // False while the stored guide is still to load: left alone.
        bool loaded = true;
    };
    std::vector<Guide> guides;
    std::string not_unread;
    std::vector<int> unread_ids;
    bool texts_swept = false;
    bool events_swept = false;
};

namespace {

Channel copy_without_guide(const Channel& channel)
{
    Channel copy;
    copy.channel_id = channel.channel_id;
    copy.name = channel.name;
    copy.sort_order = channel.sort_order;
    copy.mrl = channel.mrl;
    copy.service_id = channel.service_id;
    copy.transponder = channel.transponder;
    return copy;
}

// The written copies (ids in, save cleared) take the place of the events
// they were copied from; an event replaced by a newer version or pruned
// meanwhile is left as it is.
void give_back(EpgEvents& epg_events, EpgEventPackedList& written, unsigned long change_count)
{
    EpgEvents::SaveLock guide(epg_events);
    EpgEventPackedList& events = guide.get_events();
    if (!written.empty())
    {
        std::unordered_map<int, EpgEventPacked*> unsaved;
        for (EpgEventPacked& event : events)
        {
            if (event.save)
            {
                unsaved[event.event_id] = &event;
            }
        }
        for (EpgEventPacked& copy : written)
        {
            auto found = unsaved.find(copy.event_id);
            if (found != unsaved.end() && found->second->version_number == copy.version_number &&
                found->second->start_time == copy.start_time)
            {
                *found->second = std::move(copy);
            }
        }
    }
    guide.mark_saved_since(change_count);
}

}

void ChannelManager::save(Connection& connection)
{
    SaveCopy copy;
    if (!copy_for_save(copy))
    {
        g_debug("Channels not saved: the list was replaced meanwhile");
        return;
    }
    g_debug("Writing %d channels and their unsaved guide events", static_cast<int>(copy.channels.size()));
    bool only_stored_channels = false;
    const std::vector<int> new_ids = write_copy(connection, copy, only_stored_channels);
    apply_saved(copy, new_ids, only_stored_channels);
    g_debug("EPG events saved");
}

bool ChannelManager::copy_for_save(SaveCopy& copy)
{
    {
        Lock lock(mutex);
        if (load_failed)
        {
            throw Exception(_("The channels are not saved: they could not all be loaded, and a save would delete "
                              "the ones not loaded"));
        }
        g_debug("Saving channels");
        make_names_unique();
        copy.generation = list_generation;
        copy.not_unread = not_unread();
        for (const UnreadChannel& unread : unread_channels)
        {
            copy.unread_ids.push_back(unread.channel_id);
        }
        copy.texts_swept = texts_swept;
        copy.events_swept = events_swept;
        copy.channels.reserve(channels.size());
        copy.guides.reserve(channels.size());
    }
    // A channel at a time: whoever wants the list or a guide waits for one
    // channel's copy at most.
    for (size_t position = 0;; position++)
    {
        Lock lock(mutex);
        if (list_generation != copy.generation)
        {
            return false;
        }
        if (position >= channels.size())
        {
            return true;
        }
        Channel& channel = channels[position];
        copy.channels.push_back(copy_without_guide(channel));
        SaveCopy::Guide events;
        // A guide still to load holds only what came from the air since the
        // start: written as it is, it would stand for the whole stored guide.
        // However the save is run or grows, it must leave such guides alone.
        if (guides_to_load.count(channel.channel_id) != 0)
        {
            events.loaded = false;
            copy.guides.push_back(std::move(events));
            continue;
        }
        EpgEvents::SaveLock guide(channel.epg_events);
        events.change_count = guide.get_change_count();
        for (const EpgEventPacked& event : guide.get_events())
        {
            if (event.save)
            {
                events.events.push_back(event);
            }
        }
        copy.guides.push_back(std::move(events));
    }
}

std::vector<int> ChannelManager::write_copy(Connection& connection, SaveCopy& copy, bool& only_stored_channels)
{
    Transaction transaction(connection);
    delete_texts_with_their_events(connection);
    std::vector<int> new_ids = write_channels(connection, copy);
    std::vector<int> ids(new_ids);
    for (size_t i = 0; i < copy.channels.size(); i++)
    {
        ids[i] = new_ids[i] != 0 ? new_ids[i] : static_cast<int>(copy.channels[i].channel_id);
    }
    save_delivery_systems(connection, copy.channels, ids);
    g_debug("Channels saved");

    GuideWriter writer(connection);
    for (size_t i = 0; i < copy.channels.size(); i++)
    {
        g_debug("Saving EPG events for '%s'", copy.channels[i].name.c_str());
        writer.write(copy.guides[i].events);
    }
    delete_old_events(connection, copy.texts_swept);
    const std::unordered_set<int> stored_ids(ids.begin(), ids.end());
    only_stored_channels = writer.writes_only_for(stored_ids);
    transaction.commit();
    // Only what the file now holds: after a failure all stays to be saved.
    writer.apply();
    return new_ids;
}

void ChannelManager::apply_saved(SaveCopy& copy, const std::vector<int>& new_ids, bool only_stored_channels)
{
    for (size_t position = 0; position < copy.channels.size(); position++)
    {
        Lock lock(mutex);
        if (list_generation != copy.generation)
        {
            // Replaced, and saved by set_channels: what it holds is its own.
            return;
        }
        Channel& channel = channels[position];
        if (new_ids[position] != 0)
        {
            channel.channel_id = static_cast<unsigned int>(new_ids[position]);
        }
        if (copy.guides[position].loaded)
        {
            give_back(channel.epg_events, copy.guides[position].events, copy.guides[position].change_count);
        }
    }
    Lock lock(mutex);
    if (list_generation == copy.generation)
    {
        texts_swept = true;
        events_swept = only_stored_channels;
        dirty = false;
    }
}

std::vector<int> ChannelManager::write_channels(Connection& connection, SaveCopy& copy)
{
    const Schema& schema = connection.get_schema();
    const Table& channel_table = schema.get_table("channel");
    TableAdapter adapter(connection, channel_table);
    const bool channel_goes = !copy.events_swept || stored_channel_goes(connection, copy);
    // Whatever is still 0 after the replace below is no longer in the list;
    // the rows not read stay as they are.
    adapter.update_rows("sort_order = 0", copy.not_unread);
    DataTable data_table(channel_table);
    // New ids land here, and reach the channels after the commit.
    std::vector<int> new_ids(copy.channels.size(), 0);
    for (size_t position = 0; position < copy.channels.size(); position++)
    {
        Channel& channel = copy.channels[position];
        g_debug("Saving channel '%s'", channel.name.c_str());
        data_table.rows.push_back(make_channel_row(channel, static_cast<int>(position + 1)));
        data_table.rows.back().auto_increment = &new_ids[position];
    }
    adapter.replace_rows(data_table);
    adapter.delete_rows("sort_order = 0 AND " + copy.not_unread);
    TableAdapter(connection, schema.get_table("scheduled_recording"))
        .delete_rows("CHANNEL_ID NOT IN (SELECT CHANNEL_ID FROM CHANNEL)");
    if (channel_goes)
    {
        TableAdapter(connection, schema.get_table("epg_event"))
            .delete_rows("CHANNEL_ID NOT IN (SELECT CHANNEL_ID FROM CHANNEL)");
    }
    return new_ids;
}

bool ChannelManager::stored_channel_goes(Connection& connection, const SaveCopy& copy) const
{
    std::unordered_set<int> listed(copy.unread_ids.begin(), copy.unread_ids.end());
    for (const Channel& channel : copy.channels)
    {
        listed.insert(static_cast<int>(channel.channel_id));
    }
    TableAdapter adapter(connection, connection.get_schema().get_table("channel"));
    const int id_column = adapter.get_column_index("channel_id");
    Statement stored = adapter.prepare_select("", "");
    while (stored.step() == SQLITE_ROW)
    {
        if (listed.count(stored.get_int(id_column)) == 0)
        {
            return true;
        }
    }
    return false;
}

void ChannelManager::delete_old_events(Connection& connection, bool texts_swept_before)
{
    const Schema& schema = connection.get_schema();
    g_debug("Deleting old EPG events");
    time_t expired = get_utc_time() - EPG_EVENT_KEEP_SECONDS;
    TableAdapter(connection, schema.get_table("epg_event")).delete_rows("(START_TIME+DURATION)<" + std::to_string(expired));
    // The trigger takes each deleted event's texts along; only texts left
    // without their event before this manager's first save need a search.
    if (!texts_swept_before)
    {
        TableAdapter(connection, schema.get_table("epg_event_text"))
            .delete_rows("EPG_EVENT_ID NOT IN (SELECT EPG_EVENT_ID FROM EPG_EVENT)");
    }
}

void ChannelManager::make_names_unique()
{
    // The list may have been edited in place since the names were taken.
    ChannelManagerNames in_list;
    for (const UnreadChannel& unread : unread_channels)
    {
        in_list.take(unread.name);
    }
    for (Channel& channel : channels)
    {
        Glib::ustring name = in_list.take(channel.name);
        if (name != channel.name)
        {
            g_message("Channel '%s' renamed to '%s': another channel has that name", channel.name.c_str(), name.c_str());
            channel.name = name;
        }
    }
    names = std::move(in_list);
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

bool ChannelManager::with_channel(unsigned int frequency, int service_id, const std::function<void(Channel&)>& action)
{
    Lock lock(mutex);
    for (Channel& channel : channels)
    {
        if (channel.get_transponder_frequency() == frequency && channel.service_id == service_id)
        {
            action(channel);
            return true;
        }
    }
    return false;
}

void ChannelManager::add_channel(const Channel& channel)
{
    add_channel(Channel(channel));
}

void ChannelManager::add_channel(Channel&& channel)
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
    Glib::ustring name = names.take(channel.name);
    if (name != channel.name)
    {
        g_message("Channel '%s' added as '%s': another channel has that name", channel.name.c_str(), name.c_str());
        channel.name = name;
    }
    channel.epg_events.use_text_pool(text_pool);
    channels.push_back(std::move(channel));
    list_generation++;
    g_debug("Channel '%s' added", channels.back().name.c_str());
}

void ChannelManager::add_channels(const ChannelList& list)
{
    Lock lock(mutex);
    channels.reserve(channels.size() + list.size());
    for (const Channel& channel : list)
    {
        add_channel(channel);
    }
}

void ChannelManager::clear()
{
    Lock lock(mutex);
    channels.clear();
    list_generation++;
    names.clear();
    take_unread_names();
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

void ChannelManager::take_unread_names()
{
    for (const UnreadChannel& unread : unread_channels)
    {
        names.take(unread.name);
    }
}

void ChannelManager::visit_channels(const std::function<bool(Channel&)>& visit)
{
    unsigned long generation = 0;
    {
        Lock lock(mutex);
        generation = list_generation;
    }
    for (size_t position = 0;; position++)
    {
        Lock lock(mutex);
        if (list_generation != generation || position >= channels.size() || !visit(channels[position]))
        {
            return;
        }
    }
}

void ChannelManager::prune_epg_events()
{
    const time_t now = get_utc_time();
    visit_channels([now](Channel& channel) {
        channel.epg_events.prune(now);
        return true;
    });
}
