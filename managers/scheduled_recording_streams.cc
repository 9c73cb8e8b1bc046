#include "managers/scheduled_recording_streams.h"

#include "core/common.h"
#include "core/event_channel.h"
#include "core/exception.h"
#include "dvb/channel.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "streaming/stream_manager.h"

#include <exception>
#include <glib.h>

namespace {

// Stops the first scheduled-recording stream that has nothing due on its
// channel; false when there is none.
bool stop_one_finished(ScheduledRecordingManager& recordings, StreamManager& stream_manager)
{
    for (const std::unique_ptr<FrontendThread>& thread : stream_manager.get_frontend_threads())
    {
        for (const std::shared_ptr<ChannelStream>& stream : thread->get_streams())
        {
            Channel& channel = stream->get_channel();
            if (stream->get_type() == CHANNEL_STREAM_TYPE_SCHEDULED_RECORDING &&
                recordings.get_scheduled_recording_id(channel.channel_id) == 0)
            {
                g_debug("Stopping scheduled recording of '%s'", channel.name.c_str());
                // On this thread only: a manual recording of the channel on
                // another tuner goes on.
                thread->stop_recording(channel);
                stream_manager.update_record_action();
                return true;
            }
        }
    }
    return false;
}

}

void start_recording(StreamManager& stream_manager, Channel& channel, const ScheduledRecording& recording)
{
    // The minute's check comes late: what the display's buffer holds since
    // the start of the occurrence running now is recorded too.
    // The plan's times are local; the buffer's are UTC.
    const time_t now = get_utc_time();
    const time_t local_now = convert_to_local_time(now);
    const bool running = recording.start_time <= local_now && local_now < recording.get_end_time();
    stream_manager.start_recording_on(recording.device, channel, recording.description,
                                      running ? recording.start_time - (local_now - now) : 0);
}

void update_scheduled_recording_streams(ScheduledRecordingManager& recordings, StreamManager& stream_manager,
                                        ChannelManager& channels, EventChannel& events)
{
    if (recordings.is_held())
    {
        g_debug("Scheduled recordings are held");
        return;
    }
    std::exception_ptr failure;
    for (const ScheduledRecording& recording : recordings.check_scheduled_recordings())
    {
        Channel* channel = channels.find_channel(static_cast<unsigned int>(recording.channel_id));
        if (channel == nullptr)
        {
            continue;
        }
        try
        {
            start_recording(stream_manager, *channel, recording);
            events.post(EventKind::STATE_CHANGED);
        }
        catch (...)
        {
            // A missing tuner must not keep the others from starting or
            // ended recordings from stopping.
            if (!failure)
            {
                failure = std::current_exception();
            }
            // As a failed set-up would say it: the recording is marked failed.
            CoreEvent event =
                CoreEvent::make(EventKind::RECORDING_FAILED, recording.channel_id, get_current_exception_text());
            event.device = recording.device;
            events.post(event);
        }
    }
    while (stop_one_finished(recordings, stream_manager))
    {
    }
    if (failure)
    {
        std::rethrow_exception(failure);
    }
}

ScheduledRecordingHold::ScheduledRecordingHold(ScheduledRecordingManager& recordings) : recordings(recordings)
{
    recordings.hold_count++;
}

ScheduledRecordingHold::~ScheduledRecordingHold()
{
    recordings.hold_count--;
}
