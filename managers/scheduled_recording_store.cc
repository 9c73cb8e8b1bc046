/*
 * Moves the manager's recordings and failures between memory and the database. Loading replaces
 * the list and marks it dirty again when a loaded recording has already ended, so that the next
 * save has work to do. Saving writes the list first, then steps the ended recurring rows in the
 * file, reloads the list from it, deletes ended one-time rows and finally rewrites the side data,
 * all inside one transaction. Both entry points take the manager's lock, which also covers the
 * dirty flag.
 */
#include "managers/scheduled_recording_manager.h"

#include "data/connection.h"
#include "data/table_adapter.h"
#include "data/transaction.h"
#include "core/event_channel.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "managers/scheduled_recording_row.h"
#include "managers/scheduled_recording_times.h"

#include <glib.h>
#include <map>
#include <string>

namespace {

typedef std::lock_guard<std::recursive_mutex> Lock;

// Every type but 1 to 3 means once.
const char* const RECURRING = "recurring_type BETWEEN 1 AND 3";

const Table& get_table(const Connection& connection)
{
    return connection.get_schema().get_table("scheduled_recording");
}

// The row points at the id inside the list's own element, which is how a new recording gets its
// id; the element must therefore stay in place until the rows are written.
Row make_row(ScheduledRecording& recording)
{
    Row row;
    write_recording_row(recording, row);
    row.auto_increment = &recording.scheduled_recording_id;
    return row;
}

}

void ScheduledRecordingManager::load(Connection& connection)
{
    Lock lock(mutex);
    load_recordings(connection);
    failures = load_failures(connection);
}

// Takes no lock itself: load holds it, and so does save, which gets here through write.
void ScheduledRecordingManager::load_recordings(Connection& connection)
{
    g_debug("Loading scheduled recordings");
    TableAdapter adapter(connection, get_table(connection));
    // An end equal to now counts as over: at 1600 a one-time recording with start 1000 and
    // duration 600 is left out, while a recurring one is loaded whatever its end.
    DataTable data_table = adapter.select_rows("((start_time + duration) > " + std::to_string(time(nullptr)) +
                                               " OR " + RECURRING + ")", "start_time");
    // Cleared before the loop, since an ended recording found there sets it again.
    dirty = false;
    scheduled_recordings.clear();
    for (Row& row : data_table.rows)
    {
        scheduled_recordings.push_back(read_recording_row(row));
        if (scheduled_recordings.back().get_end_time() < time(nullptr))
        {
            dirty = true;
        }
    }
    // Needs the filled list, because stored times are matched by id and start.
    load_times_of_day(connection, scheduled_recordings);
    g_debug("Scheduled recordings loaded");
}

void ScheduledRecordingManager::save(Connection& connection)
{
    Lock lock(mutex);
    if (!dirty)
    {
        g_debug("Scheduled recordings are not dirty, not saving");
        return;
    }
    g_debug("Scheduled recordings are dirty, saving");
    // All or nothing: a failure (a file another program keeps busy) rolls
    // the file back, and the list with the ids it was given goes back too,
    // so no id of a row that was never stored is written later.
    const ScheduledRecordingList before = scheduled_recordings;
    try
    {
        Transaction transaction(connection);
        write(connection);
        transaction.commit();
    }
    catch (...)
    {
        scheduled_recordings = before;
        // Set again because the reload inside write may have cleared it before the failure.
        dirty = true;
        report_save_failure();
        throw;
    }
    dirty = false;
    g_debug("Scheduled recordings saved");
}

void ScheduledRecordingManager::write(Connection& connection)
{
    g_debug("Saving %d scheduled recordings", static_cast<int>(scheduled_recordings.size()));
    TableAdapter adapter(connection, get_table(connection));
    DataTable data_table(get_table(connection));
    time_t now = time(nullptr);
    for (ScheduledRecording& recording : scheduled_recordings)
    {
        // An ended one-time recording is not written back; the row it may have is left to the
        // delete further down.
        if (now < recording.get_end_time() || recording.is_recurring())
        {
            data_table.rows.push_back(make_row(recording));
        }
        g_debug("Scheduled recording '%s' (%d) saved", recording.description.c_str(),
                recording.scheduled_recording_id);
    }
    adapter.replace_rows(data_table);

    now = time(nullptr);
    g_debug("Deleting old scheduled recordings ending before %lld", static_cast<long long>(now));
    // Reads the file and not the list, so the rows written just above are stepped with their
    // latest values.
    DataTable ended = adapter.select_rows(
        std::string(RECURRING) + " AND (start_time + duration) < " + std::to_string(now), "start_time");
    if (!ended.rows.empty())
    {
        // The load below rebuilds the list, and the stored times of day are
        // for the starts before this step.
        std::map<int, int> times_of_day;
        for (const ScheduledRecording& recording : scheduled_recordings)
        {
            times_of_day[recording.scheduled_recording_id] = recording.time_of_day;
        }
        for (Row& row : ended.rows)
        {
            int id = row["scheduled_recording_id"].int_value;
            g_debug("ScheduledRecordingManager::save/clear ID: %d", id);
            auto time_of_day = times_of_day.find(id);
            Value& start_time = row["start_time"];
            // An id that is in the file but not in the list has no remembered time of day and
            // passes -1.
            start_time.int_value = static_cast<int64_t>(get_next_start_time(
                start_time.int_value, row["recurring_type"].int_value,
                time_of_day == times_of_day.end() ? -1 : time_of_day->second));
        }
        adapter.replace_rows(ended);
        load_recordings(connection);
        // The reload matched stored times by the old starts, so a stepped recording found none;
        // the remembered values are put back before save_times_of_day reads them.
        for (ScheduledRecording& recording : scheduled_recordings)
        {
            auto time_of_day = times_of_day.find(recording.scheduled_recording_id);
            if (time_of_day != times_of_day.end())
            {
                recording.time_of_day = time_of_day->second;
            }
        }
    }
    // Uses the same now as the select above. A one-time row ending exactly then stays for a later
    // save.
    adapter.delete_rows("(start_time + duration) < " + std::to_string(now) + " AND NOT " + RECURRING);
    save_times_of_day(connection, scheduled_recordings);
    save_failures(connection, failures);
}

// Inside the handler of the failure, which goes on to the caller.
void ScheduledRecordingManager::report_save_failure()
{
    // Without an event channel the failure still reaches the caller, as save rethrows it.
    if (events == nullptr)
    {
        return;
    }
    const Glib::ustring reason = get_current_exception_text();
    CoreEvent event = CoreEvent::make(
        EventKind::ERROR, 0, Glib::ustring::compose(_("The scheduled recordings could not be saved: %1"), reason));
    event.lasting = true;
    events->post(event);
}
