/*
 * Writes the list of failed occurrences to its side table and reads it back. Both directions share
 * one table description and leave the recording's own fields to write_recording_row and
 * read_recording_row, adding just the reason here.
 */
#include "managers/scheduled_recording_failures.h"

#include "data/table_adapter.h"
#include "managers/scheduled_recording_row.h"
#include "managers/side_table.h"

namespace {

const char* const TABLE_NAME = "scheduled_recording_failure";

Table make_table()
{
    Table table(TABLE_NAME);
    table.add_column("scheduled_recording_id", Integer, 0, false);
    table.add_column("description", Char, 200, false);
    table.add_column("recurring_type", Integer, 0, false);
    table.add_column("action_after", Integer, 0, false);
    table.add_column("channel_id", Integer, 0, false);
    table.add_column("start_time", Integer, 0, false);
    table.add_column("duration", Integer, 0, false);
    table.add_column("device", Char, 200, false);
    table.add_column("reason", Char, 1000, false);
    // The same pair that ScheduledRecordingFailure::is_of compares: a recurring recording may have
    // several rows under one id, but one per start time.
    table.add_unique_constraint({"scheduled_recording_id", "start_time"});
    return table;
}

const Table& get_table()
{
    // Built on first use and then shared; the language makes this initialisation happen once even
    // with several threads.
    static const Table table = make_table();
    return table;
}

}

void save_failures(Connection& connection, const ScheduledRecordingFailureList& failures)
{
    DataTable data_table(get_table());
    for (const ScheduledRecordingFailure& failure : failures)
    {
        Row row;
        write_recording_row(failure.recording, row);
        row["reason"].string_value = failure.reason;
        data_table.rows.push_back(row);
    }
    // Also reached with an empty list, so that dismissing the last failure is written like any
    // other change.
    rewrite_side_table(connection, get_table(), data_table);
}

ScheduledRecordingFailureList load_failures(Connection& connection)
{
    ScheduledRecordingFailureList failures;
    // Tested before the select, which would fail on a table that does not exist. No table gives an
    // empty list.
    if (!has_side_table(connection, get_table()))
    {
        return failures;
    }
    // Ordered by start time, so the list begins with the oldest failure, whatever order they were
    // noted in.
    for (Row& row : TableAdapter(connection, get_table()).select_rows("", "start_time").rows)
    {
        ScheduledRecordingFailure failure;
        failure.recording = read_recording_row(row);
        failure.reason = row["reason"].string_value;
        failures.push_back(failure);
    }
    return failures;
}
