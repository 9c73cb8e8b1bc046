/*
 * Keeps the list of scheduled recordings, decides whether a new or changed one fits, and gives it
 * a tuner. A request passes through set_scheduled_recording: it is checked against the clock,
 * given a device if it names none, compared with the stored recordings, and then put in the list,
 * saved and followed by the environment's check. The list, the failures and the dirty flag are
 * shared under one recursive mutex, since public methods call each other while holding it. Guide
 * events take the same path after make_scheduled_recording has turned them into a request.
 */
#include "managers/scheduled_recording_manager.h"

#include <algorithm>

#include "core/common.h"
#include "core/configuration.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "data/connection.h"
#include "data/table_adapter.h"
#include "dvb/delivery_system.h"
#include "dvb/epg_event.h"
#include "managers/channel_manager.h"

#include <glib.h>

namespace {

typedef std::lock_guard<std::recursive_mutex> Lock;

// A stored recording whose channel has gone shares no tuner with anything.
bool on_same_transponder(ChannelManager& channels, const Channel& channel, int other_channel_id)
{
    const Channel* other = channels.find_channel(static_cast<unsigned int>(other_channel_id));
    return other == nullptr || channel.transponder == other->transponder;
}

}

// Short enough for the status line, the recording in the way first.
Glib::ustring ScheduledRecordingManager::get_conflict_text(const ScheduledRecording& other)
{
    // The channel may have gone since the recording was stored; its name is then left empty in the
    // message.
    const Channel* channel = channels.find_channel(static_cast<unsigned int>(other.channel_id));
    return Glib::ustring::compose(_("Not scheduled: the tuner records '%1' on %2 at %3"), other.description,
                                  channel != nullptr ? channel->name : Glib::ustring(),
                                  get_time_text(other.start_time, "%a %H:%M"));
}

ScheduledRecordingManager::ScheduledRecordingManager(const ScheduledRecordingEnvironment& environment,
                                                     ChannelManager& channels, Configuration& configuration)
    : dirty(false), environment(environment), channels(channels), configuration(configuration), events(nullptr)
{
    // These are called later without a test, so a missing one is refused at construction.
    if (!environment.devices || !environment.display_channel || !environment.check || !environment.session_bus)
    {
        throw Exception("A scheduled recording manager needs its devices, display channel, check and session bus");
    }
}

// To be set before the first save or deletion, as both open their own connection on this name.
void ScheduledRecordingManager::set_database_filename(const Glib::ustring& filename)
{
    Lock lock(mutex);
    database_filename = filename;
}

ScheduledRecordingList ScheduledRecordingManager::get_scheduled_recordings() const
{
    Lock lock(mutex);
    // A copy, so the caller can walk it without the mutex while other threads change the list.
    return scheduled_recordings;
}

bool ScheduledRecordingManager::is_dirty() const
{
    Lock lock(mutex);
    return dirty;
}

// Takes no lock and returns a pointer into the list: the caller must hold the mutex while using
// it. Null when no entry has the id.
ScheduledRecording* ScheduledRecordingManager::find(int scheduled_recording_id)
{
    for (ScheduledRecording& recording : scheduled_recordings)
    {
        if (recording.scheduled_recording_id == scheduled_recording_id)
        {
            return &recording;
        }
    }
    return nullptr;
}

// Tests the device passed in, not recording.device, because select_device tries one tuner after
// another before it settles. Null means the tuner is free for the recording.
const ScheduledRecording* ScheduledRecordingManager::find_recording_in_the_way(const ScheduledRecording& recording,
                                                                           const Channel& channel,
                                                                           const Glib::ustring& device)
{
    for (const ScheduledRecording& stored : scheduled_recordings)
    {
        // The entry with the same id is the stored form of the recording being changed and must
        // not block its own update.
        if (stored.scheduled_recording_id == recording.scheduled_recording_id || stored.device.raw() != device.raw())
        {
            continue;
        }
        // Two services of one transponder can share a tuner.
        if (!on_same_transponder(channels, channel, stored.channel_id) && recording.overlaps(stored))
        {
            g_debug("Frontend '%s' is busy recording '%s'", device.c_str(), stored.description.c_str());
            return &stored;
        }
    }
    g_debug("Found available frontend '%s'", device.c_str());
    return nullptr;
}

bool RecordingDevice::can_receive(fe_delivery_system_t system) const
{
    if (delivery_systems.empty())
    {
        // Without a list of delivery systems, the frontend is taken to receive just the one that
        // get_first_generation_system gives for its type.
        return get_first_generation_system(frontend_type) == system;
    }
    return std::find(delivery_systems.begin(), delivery_systems.end(), system) != delivery_systems.end();
}

// Expects recording.device to be empty: when no tuner is free it is returned unchanged, and the
// caller reads empty as failure. in_the_way may be set even on success, if a busy tuner was passed
// over before a free one was found.
Glib::ustring ScheduledRecordingManager::select_device(ScheduledRecording& recording, const Channel& channel,
                                                       const ScheduledRecording*& in_the_way)
{
    in_the_way = nullptr;
    g_debug("Looking for an available device for scheduled recording");
    const Channel* display_channel = environment.display_channel();
    for (const RecordingDevice& device : environment.devices())
    {
        if (!device.can_receive(channel.transponder.get_delivery_system()))
        {
            g_debug("Device %s is the wrong type", device.path.c_str());
            continue;
        }
        const ScheduledRecording* blocking = find_recording_in_the_way(recording, channel, device.path);
        if (blocking != nullptr)
        {
            // Keeps the first obstacle, which is the one the refusal names when several tuners are
            // busy.
            in_the_way = in_the_way != nullptr ? in_the_way : blocking;
            continue;
        }
        recording.device = device.path;
        // The test does not depend on the device. With frontends 0 and 1 both free, a channel on
        // the display's transponder, or any channel when nothing is displayed, stops at 0; a
        // channel on another transponder runs through the list and ends with 1, since each free
        // tuner replaces the one before.
        if (display_channel == nullptr || channel.transponder == display_channel->transponder)
        {
            break;
        }
        g_debug("Display channel is on a different transponder for '%s', looking for something better",
                device.path.c_str());
    }
    return recording.device;
}

// Changes nothing in the list, so a refusal leaves it as it was. stored is written just when an
// entry with the recording's id is found; the caller sets it to null beforehand.
void ScheduledRecordingManager::check_set_request(const ScheduledRecording& recording, const Channel& channel,
                                                  ScheduledRecording*& stored)
{
    int id = recording.scheduled_recording_id;
    for (ScheduledRecording& other : scheduled_recordings)
    {
        // Needed although select_device has looked for conflicts: a device named in the request
        // never went through that selection.
        if (other.scheduled_recording_id != id && !on_same_transponder(channels, channel, other.channel_id) &&
            other.device.raw() == recording.device.raw() && recording.overlaps(other))
        {
            throw Exception(get_conflict_text(other));
        }
        // The conflict test above lets recordings on one transponder share a tuner, so an exact
        // repeat needs a test of its own. A second new request for channel 5 at 1000 for 600
        // seconds is refused here; one for 601 seconds is not.
        if (id == 0 && other.channel_id == recording.channel_id && other.start_time == recording.start_time &&
            other.duration == recording.duration)
        {
            throw Exception(Glib::ustring::compose(
                _("Failed to save scheduled recording because you have already have a scheduled recording called '%1' which is scheduled for the same time on the same channel."),
                other.description));
        }
        if (id != 0 && other.scheduled_recording_id == id)
        {
            g_debug("Updating scheduled recording");
            // The loop goes on, because entries further down can still conflict with the changed
            // recording.
            stored = &other;
        }
    }
}

// Everything that can refuse the request comes before the list is touched. An id of 0 adds a
// recording, any other id updates the entry that has it.
void ScheduledRecordingManager::set_scheduled_recording(const ScheduledRecording& request)
{
    Lock lock(mutex);
    g_debug("Setting scheduled recording");
    request.check_schedulable(time(nullptr));
    // A copy to complete: the time of day and the device are filled in here, while the request
    // stays as given.
    ScheduledRecording recording = request;
    if (recording.time_of_day < 0)
    {
        recording.time_of_day = get_local_time_of_day(recording.start_time);
    }
    const Channel& channel = channels.get_channel_by_id(static_cast<unsigned int>(recording.channel_id));
    // A device named in the request is kept, without a test of whether it can receive the channel;
    // check_set_request then looks for conflicts on it.
    if (recording.device.empty())
    {
        const ScheduledRecording* in_the_way = nullptr;
        if (select_device(recording, channel, in_the_way).empty())
        {
            if (in_the_way != nullptr)
            {
                throw Exception(get_conflict_text(*in_the_way));
            }
            throw Exception(Glib::ustring::compose(
                _("Failed to set scheduled recording for '%1' at %2: There are no devices available at that time"),
                recording.description, recording.get_start_time_text()));
        }
        g_debug("Device selected: '%s'", recording.device.c_str());
    }

    ScheduledRecording* stored = nullptr;
    check_set_request(recording, channel, stored);
    if (stored != nullptr && stored->start_time == recording.start_time)
    {
        // Its start may be a spring-forward day's stand-in for the time of
        // day it keeps.
        recording.time_of_day = stored->time_of_day;
    }
    // Only a change of when, what or how counts: a new description or
    // device alone is not taken over.
    if (stored != nullptr &&
        (stored->recurring_type != recording.recurring_type || stored->action_after != recording.action_after ||
         stored->channel_id != recording.channel_id || stored->start_time != recording.start_time ||
         stored->duration != recording.duration))
    {
        *stored = recording;
        dirty = true;
    }
    // A non-zero id that no entry has is not added, so a recording deleted in the meantime does
    // not come back through an edit.
    if (recording.scheduled_recording_id == 0)
    {
        g_debug("Adding scheduled recording");
        scheduled_recordings.push_back(recording);
        dirty = true;
    }
    save_now();
}

// Expects the mutex to be held. Saving comes before the check because a new recording has id 0
// until it is saved, and 0 is what get_scheduled_recording_id answers for no recording.
void ScheduledRecordingManager::save_now()
{
    Connection connection(database_filename);
    save(connection);
    environment.check(*this);
    connection.close();
}

// Takes the id by value, as callers pass it from the very entry that is erased here.
void ScheduledRecordingManager::delete_scheduled_recording(int scheduled_recording_id)
{
    Lock lock(mutex);
    g_debug("Deleting scheduled recording %d", scheduled_recording_id);
    for (auto recording = scheduled_recordings.begin(); recording != scheduled_recordings.end(); ++recording)
    {
        if (recording->scheduled_recording_id == scheduled_recording_id)
        {
            g_debug("Deleting scheduled recording '%s' (%d)", recording->description.c_str(), scheduled_recording_id);
            scheduled_recordings.erase(recording);
            Connection connection(database_filename);
            TableAdapter(connection, connection.get_schema().get_table("scheduled_recording"))
                .delete_row(scheduled_recording_id);
            connection.close();
            dirty = true;
            // The erased iterator cannot be advanced, so the loop has to end here.
            break;
        }
    }
    g_debug("Scheduled recording deleted");
    // Runs even when no entry had the id. An exception from it reaches the caller after the entry
    // has already been removed.
    environment.check(*this);
}

// Hands the removed recordings to the caller. It marks the list as changed but neither saves nor
// runs the check.
ScheduledRecordingList ScheduledRecordingManager::remove_recordings_without_channel()
{
    Lock lock(mutex);
    ScheduledRecordingList removed;
    for (auto recording = scheduled_recordings.begin(); recording != scheduled_recordings.end();)
    {
        const unsigned int channel_id = static_cast<unsigned int>(recording->channel_id);
        // A channel known to the manager merely as unread still counts as present, so its
        // recordings are kept.
        if (channels.find_channel(channel_id) == nullptr && channels.find_unread_channel(channel_id) == nullptr)
        {
            g_debug("Removing scheduled recording '%s': its channel is gone", recording->description.c_str());
            // recording++ steps to the next entry before splice moves this one. Advancing
            // afterwards would continue in removed, where the entry then lives.
            removed.splice(removed.end(), scheduled_recordings, recording++);
            dirty = true;
        }
        else
        {
            ++recording;
        }
    }
    return removed;
}

ScheduledRecording ScheduledRecordingManager::get_scheduled_recording(int scheduled_recording_id)
{
    Lock lock(mutex);
    ScheduledRecording* recording = find(scheduled_recording_id);
    if (recording == nullptr)
    {
        throw Exception(Glib::ustring::compose(_("Scheduled recording '%1' not found"),
                                               std::to_string(scheduled_recording_id)));
    }
    // Returned by value, as the entry may change or vanish once the lock is released.
    return *recording;
}

// The result has id 0 and no device, so set_scheduled_recording treats it as new and picks a
// tuner. For an event at 20:00 lasting 3600 seconds, with 5 minutes before and 10 after, the start
// is 19:55 and the duration 15 * 60 + 3600 = 4500 seconds, ending at 21:10.
ScheduledRecording make_scheduled_recording(const EpgEvent& event, int extra_before_minutes, int extra_after_minutes)
{
    ScheduledRecording recording;
    recording.channel_id = event.channel_id;
    recording.description = event.get_title();
    recording.start_time = convert_to_local_time(event.start_time - extra_before_minutes * 60);
    recording.duration = (extra_before_minutes + extra_after_minutes) * 60 + event.duration;
    return recording;
}

void ScheduledRecordingManager::add_scheduled_recording(const EpgEvent& event)
{
    set_scheduled_recording(make_scheduled_recording(event, configuration.get_int("record_extra_before"),
                                                     configuration.get_int("record_extra_after")));
}

// The event's own times are compared, without the extra minutes, so changing those settings later
// does not hide an existing recording. One from 19:55 to 21:10 covers an event from 20:00 to
// 21:00, whichever event it was made for.
bool ScheduledRecordingManager::is_scheduled(const EpgEvent& event)
{
    Lock lock(mutex);
    time_t start = convert_to_local_time(event.start_time);
    time_t end = convert_to_local_time(event.get_end_time());
    for (const ScheduledRecording& recording : scheduled_recordings)
    {
        if (recording.channel_id == event.channel_id && recording.covers(start, end))
        {
            return true;
        }
    }
    return false;
}

// Finds its target by the same test as is_scheduled and removes the first match as a whole, for a
// recurring recording all its repeats. Without a match nothing happens.
void ScheduledRecordingManager::remove_scheduled_recording(const EpgEvent& event)
{
    Lock lock(mutex);
    time_t start = convert_to_local_time(event.start_time);
    time_t end = convert_to_local_time(event.get_end_time());
    for (const ScheduledRecording& recording : scheduled_recordings)
    {
        if (recording.channel_id == event.channel_id && recording.covers(start, end))
        {
            delete_scheduled_recording(recording.scheduled_recording_id);
            // Returns at once, since the deletion has invalidated the iterator of this loop; a
            // second recording covering the event stays.
            return;
        }
    }
}
