#ifndef QUIVA_UI_SCHEDULED_RECORDINGS_H
#define QUIVA_UI_SCHEDULED_RECORDINGS_H

class ScheduledRecordingManager;

// The program's scheduled recordings, wired to the process-wide device,
// stream and channel managers and the session bus; made at the first call.
// GUI thread.
ScheduledRecordingManager& get_scheduled_recording_manager();

#endif
