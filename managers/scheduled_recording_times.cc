/*
 * Keeps the time of day of recurring recordings in a table of its own, beside their rows. Saving
 * stores only values that the start time does not already give; loading puts them back on
 * recordings whose id and start both match.
 */
#include "managers/scheduled_recording_times.h"

#include "data/table_adapter.h"
#include "managers/side_table.h"

#include <map>
#include <utility>

namespace {

const char* const TABLE_NAME = "scheduled_recording_time_of_day";

Table make_table()
{
    Table table(TABLE_NAME, "scheduled_recording_id");
    table.add_column("scheduled_recording_id", Integer, 0, false);
    table.add_column("start_time", Integer, 0, false);
    table.add_column("time_of_day", Integer, 0, false);
    return table;
}

}

void save_times_of_day(Connection& connection, const ScheduledRecordingList& recordings)
{
    const Table table = make_table();
    DataTable data_table(table);
    for (const ScheduledRecording& recording : recordings)
    {
        // A negative value means none is set, and one equal to the start's own can be worked out
        // again. A start at 03:30 that remembers 02:30 gets a row; one at 02:30 remembering 02:30
        // does not.
        if (recording.is_recurring() && recording.time_of_day >= 0 &&
            recording.time_of_day != get_local_time_of_day(recording.start_time))
        {
            Row row;
            row["scheduled_recording_id"].int_value = recording.scheduled_recording_id;
            row["start_time"].int_value = recording.start_time;
            row["time_of_day"].int_value = recording.time_of_day;
            data_table.rows.push_back(row);
        }
    }
    rewrite_side_table(connection, table, data_table);
}

void load_times_of_day(Connection& connection, ScheduledRecordingList& recordings)
{
    const Table table = make_table();
    if (!has_side_table(connection, table))
    {
        return;
    }
    // The start is part of the key so that a value saved for another start is not applied: one
    // stored for id 7 at 1000 is ignored once recording 7 starts at 1600.
    std::map<std::pair<int, time_t>, int> times_of_day;
    for (Row& row : TableAdapter(connection, table).select_rows().rows)
    {
        times_of_day[{ row["scheduled_recording_id"].int_value, row["start_time"].int_value }] =
            row["time_of_day"].int_value;
    }
    for (ScheduledRecording& recording : recordings)
    {
        auto found = times_of_day.find({ recording.scheduled_recording_id, recording.start_time });
        if (found != times_of_day.end())
        {
            recording.time_of_day = found->second;
        }
    }
}
