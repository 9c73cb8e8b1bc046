#ifndef QUIVA_MANAGERS_SCHEDULED_RECORDING_FAILURES_H
#define QUIVA_MANAGERS_SCHEDULED_RECORDING_FAILURES_H

#include "managers/scheduled_recording.h"

#include <glibmm/ustring.h>
#include <list>

class Connection;

// An occurrence of a scheduled recording that failed, kept until the user
// dismisses it: the recording as it was then (start_time is the failed
// occurrence's, so a recurring one that moved on and a one-time one that
// has been removed still show what was missed) and why.
struct ScheduledRecordingFailure
{
    ScheduledRecording recording;
    Glib::ustring reason;

    bool is_of(const ScheduledRecording& occurrence) const
    {
        return recording.scheduled_recording_id == occurrence.scheduled_recording_id &&
               recording.start_time == occurrence.start_time;
    }
};

typedef std::list<ScheduledRecordingFailure> ScheduledRecordingFailureList;

// The failures live in a table of their own beside scheduled_recording
// (scheduled_recording_failure), so a version-6 file keeps its five tables
// as they were: an older program ignores the extra table, and a file
// without it has no failures. Rewritten whole by each save.
void save_failures(Connection& connection, const ScheduledRecordingFailureList& failures);
ScheduledRecordingFailureList load_failures(Connection& connection);

#endif
