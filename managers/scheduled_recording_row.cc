/*
 * Copies a recording's stored fields into a row's columns and back under the same column names, so
 * a column added to one function is needed in the other.
 */
#include "managers/scheduled_recording_row.h"

void write_recording_row(const ScheduledRecording& recording, Row& row)
{
    row["scheduled_recording_id"].int_value = recording.scheduled_recording_id;
    row["description"].string_value = recording.description;
    row["recurring_type"].int_value = recording.recurring_type;
    row["action_after"].int_value = recording.action_after;
    row["channel_id"].int_value = recording.channel_id;
    row["start_time"].int_value = recording.start_time;
    row["duration"].int_value = recording.duration;
    row["device"].string_value = recording.device;
}

// Fields without a column here, such as time_of_day, keep what a new ScheduledRecording starts
// with; load_times_of_day sets that one afterwards where a stored value matches.
ScheduledRecording read_recording_row(Row& row)
{
    ScheduledRecording recording;
    recording.scheduled_recording_id = row["scheduled_recording_id"].int_value;
    recording.description = row["description"].string_value;
    recording.recurring_type = row["recurring_type"].int_value;
    recording.action_after = row["action_after"].int_value;
    recording.channel_id = row["channel_id"].int_value;
    recording.start_time = row["start_time"].int_value;
    recording.duration = row["duration"].int_value;
    recording.device = row["device"].string_value;
    return recording;
}
