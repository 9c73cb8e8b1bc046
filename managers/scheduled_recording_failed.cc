// Scheduled recordings that failed: kept, with their cause, until dismissed.
#include "managers/scheduled_recording_manager.h"

#include "core/event_channel.h"

#include <glib.h>

namespace {

typedef std::lock_guard<std::recursive_mutex> Lock;

// News of a failure may come a little after the recording's end.
const time_t LATE_NEWS = 60;

}

// The connected lambda holds this, so it must be cut off before the manager goes; a later event
// would otherwise reach a destroyed object.
ScheduledRecordingManager::~ScheduledRecordingManager()
{
    events_connection.disconnect();
}

// To be called once: the destructor cuts just the latest connection stored here.
void ScheduledRecordingManager::connect_events(EventChannel& channel)
{
    events = &channel;
    events_connection = channel.signal_event().connect([this](const CoreEvent& event) {
        if (event.kind == EventKind::RECORDING_FAILED)
        {
            mark_failed(event.channel_id, event.device, event.text);
        }
    });
}

// Answers true when a new failure was noted. It sets dirty but does not save, so the failure
// reaches the database with a later save.
bool ScheduledRecordingManager::mark_failed(unsigned int channel_id, const Glib::ustring& device,
                                            const Glib::ustring& reason, time_t now)
{
    Lock lock(mutex);
    for (const ScheduledRecording& recording : scheduled_recordings)
    {
        // With start 1000 and duration 600 the end is 1600, and news counts from 1000 up to 1659.
        const bool running = recording.start_time <= now && now < recording.get_end_time() + LATE_NEWS;
        // An empty device matches any tuner. The raw strings are compared byte by byte, without
        // the locale's collation.
        if (recording.channel_id != static_cast<int>(channel_id) || !running ||
            (!device.empty() && recording.device.raw() != device.raw()))
        {
            continue;
        }
        if (find_failure(recording) != nullptr)
        {
            // Repeated news of one occurrence keeps the first reason.
            return false;
        }
        g_message("Scheduled recording '%s' (%d) failed: %s", recording.description.c_str(),
                  recording.scheduled_recording_id, reason.c_str());
        failures.push_back(ScheduledRecordingFailure{recording, reason});
        dirty = true;
        return true;
    }
    return false;
}

// The pointer leads into failures and the lock ends on return, so a caller must hold the mutex
// itself for as long as it uses the result.
const ScheduledRecordingFailure* ScheduledRecordingManager::find_failure(const ScheduledRecording& occurrence) const
{
    Lock lock(mutex);
    for (const ScheduledRecordingFailure& failure : failures)
    {
        if (failure.is_of(occurrence))
        {
            return &failure;
        }
    }
    return nullptr;
}

// Needs the start time too, as one recurring recording can have several failed occurrences.
// Without a match nothing is saved.
void ScheduledRecordingManager::dismiss_failure(int scheduled_recording_id, time_t start_time)
{
    Lock lock(mutex);
    for (auto failure = failures.begin(); failure != failures.end(); ++failure)
    {
        if (failure->recording.scheduled_recording_id == scheduled_recording_id &&
            failure->recording.start_time == start_time)
        {
            g_debug("Dismissing the failure of scheduled recording %d", scheduled_recording_id);
            failures.erase(failure);
            dirty = true;
            save_now();
            return;
        }
    }
}
