#include "managers/scheduled_recording_manager.h"

#include "managers/channel_manager.h"
#include "managers/session_shutdown.h"

#include <exception>
#include <glib.h>
#include <string>

namespace {

typedef std::lock_guard<std::recursive_mutex> Lock;

const std::string TABLE_RULE(93, '=');

}

void ScheduledRecordingManager::perform_action(int action_after)
{
    switch (action_after)
    {
    case ACTION_AFTER_CLOSE:
        g_message("Quiva closed by Scheduled Recording");
        quit.emit();
        break;
    case ACTION_AFTER_SHUTDOWN:
        // Logs and raises the shutdown messages itself.
        request_session_shutdown(environment.session_bus());
        break;
    default:
        break;
    }
}

void ScheduledRecordingManager::log_table(time_t now)
{
    g_debug("%s", TABLE_RULE.c_str());
    g_debug("#ID | Start Time | Duration | Record | Channel    | Device                      | Description");
    g_debug("%s", TABLE_RULE.c_str());
    for (const ScheduledRecording& recording : scheduled_recordings)
    {
        Channel* channel = channels.find_channel(static_cast<unsigned int>(recording.channel_id));
        g_debug("%3d | %lld | %8d | %s | %10s | %27s | %s", recording.scheduled_recording_id,
                static_cast<long long>(recording.start_time), recording.duration,
                recording.is_in(now) ? "true  " : "false ", channel != nullptr ? channel->name.c_str() : "",
                recording.device.c_str(), recording.description.c_str());
    }
}

ScheduledRecordingList ScheduledRecordingManager::check_scheduled_recordings(time_t now)
{
    Lock lock(mutex);
    g_debug("Checking scheduled recordings");
    g_debug("Now: %lld", static_cast<long long>(now));
    g_debug("Removing scheduled recordings older than %lld", static_cast<long long>(now));
    bool removed = true;
    while (removed)
    {
        removed = false;
        for (const ScheduledRecording& recording : scheduled_recordings)
        {
            if (recording.is_old(now))
            {
                int action_after = recording.action_after;
                // The delete runs the check that stops the stream; should
                // that fail (a tuner gone), the action still follows.
                std::exception_ptr failure;
                try
                {
                    delete_scheduled_recording(recording.scheduled_recording_id);
                }
                catch (...)
                {
                    failure = std::current_exception();
                }
                perform_action(action_after);
                if (failure)
                {
                    std::rethrow_exception(failure);
                }
                removed = true;
                break;
            }
        }
    }

    if (!scheduled_recordings.empty())
    {
        log_table(now);
    }
    ScheduledRecordingList due;
    for (const ScheduledRecording& recording : scheduled_recordings)
    {
        if (recording.is_in(now) && find_failure(recording) == nullptr)
        {
            due.push_back(recording);
        }
        if (recording.get_end_time() < now)
        {
            dirty = true;
        }
    }
    return due;
}

int ScheduledRecordingManager::get_scheduled_recording_id(unsigned int channel_id, time_t now)
{
    Lock lock(mutex);
    for (const ScheduledRecording& recording : scheduled_recordings)
    {
        if (recording.channel_id == static_cast<int>(channel_id) && recording.is_in(now) &&
            find_failure(recording) == nullptr)
        {
            return recording.scheduled_recording_id;
        }
    }
    return 0;
}
