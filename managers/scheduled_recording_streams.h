#ifndef QUIVA_MANAGERS_SCHEDULED_RECORDING_STREAMS_H
#define QUIVA_MANAGERS_SCHEDULED_RECORDING_STREAMS_H

class Channel;
class ChannelManager;
class EventChannel;
class ScheduledRecording;
class ScheduledRecordingManager;
class StreamManager;

// The scheduled start_recording: records the channel on the tuner whose
// frontend path the recording names, with its description, without a
// compatibility test (the device was chosen when it was scheduled).
// Exception "Failed to find frontend '%1' for scheduled recording" when no
// frontend thread has that path.
void start_recording(StreamManager& stream_manager, Channel& channel, const ScheduledRecording& recording);

// The streams side of the program's scheduled-recording check, run every
// minute and after each change of the list: asks the manager which
// recordings are due (its check_scheduled_recordings), starts every one on
// its named tuner (one whose channel is gone is passed over) and posts
// STATE_CHANGED for each, then stops, until nothing changes, every
// scheduled-recording stream whose channel has no recording due now. A
// manual recording is never stopped here. When a start fails the rest still
// run, RECORDING_FAILED with the cause is posted for it (so the manager marks
// it failed, connect_events), and the first failure is thrown at the end.
void update_scheduled_recording_streams(ScheduledRecordingManager& recordings, StreamManager& stream_manager,
                                        ChannelManager& channels, EventChannel& events);

// While a scan has the tuners, or the channel list is being edited, no
// scheduled stream may be started or stopped: as long as a hold on the
// manager lives, update_scheduled_recording_streams does nothing with it,
// and the recordings that fell due meanwhile start when the owner of the
// last hold runs it again. GUI thread only; the manager outlives its holds.
class ScheduledRecordingHold
{
public:
    explicit ScheduledRecordingHold(ScheduledRecordingManager& recordings);
    ~ScheduledRecordingHold();
    ScheduledRecordingHold(const ScheduledRecordingHold&) = delete;
    ScheduledRecordingHold& operator=(const ScheduledRecordingHold&) = delete;

private:
    ScheduledRecordingManager& recordings;
};

#endif
