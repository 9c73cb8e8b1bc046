#ifndef QUIVA_MANAGERS_SCHEDULED_RECORDING_TIMES_H
#define QUIVA_MANAGERS_SCHEDULED_RECORDING_TIMES_H

#include "managers/scheduled_recording_manager.h"

class Connection;

// The times of day recurring recordings keep where their stored start shows
// another (ScheduledRecording::time_of_day: a spring-forward day put 02:30
// at 03:30). They live in a table of their own beside scheduled_recording,
// so a version-6 file keeps its five tables as they are: an older program
// ignores the extra table, and a file without it reads as before. Each row
// names the start it was written for; once another program has moved that
// start on, the row no longer applies.

// Rewrites the table (creating it when missing) with the recordings whose
// time of day differs from that of their start. Called by save.
void save_times_of_day(Connection& connection, const ScheduledRecordingList& recordings);
// Gives each recording the time of day stored for its id and start, if any.
void load_times_of_day(Connection& connection, ScheduledRecordingList& recordings);

#endif
