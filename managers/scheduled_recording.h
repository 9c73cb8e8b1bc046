#ifndef QUIVA_MANAGERS_SCHEDULED_RECORDING_H
#define QUIVA_MANAGERS_SCHEDULED_RECORDING_H

#include <ctime>
#include <glibmm/ustring.h>

enum RecurringType
{
    RECURRING_TYPE_ONCE = 0,
    RECURRING_TYPE_EVERY_DAY = 1,
    RECURRING_TYPE_EVERY_WEEK = 2,
    RECURRING_TYPE_EVERY_WEEKDAY = 3
};

enum ActionAfter
{
    ACTION_AFTER_NONE = 0,
    ACTION_AFTER_CLOSE = 1,
    ACTION_AFTER_SHUTDOWN = 2
};

// A request to record one channel from start_time for duration, once or
// repeatedly, on a named frontend. Times are on the system clock (time()),
// not the broadcast scale of the guide.
class ScheduledRecording
{
public:
    int scheduled_recording_id = 0; // 0 until saved once
    Glib::ustring description;
    int recurring_type = RECURRING_TYPE_ONCE; // any value but 1 to 3 means once
    int action_after = ACTION_AFTER_NONE;
    int channel_id = 0;
    time_t start_time = 0;
    int duration = 0;
    Glib::ustring device; // frontend path, e.g. /dev/dvb/adapter0/frontend0
    // The local time of day (seconds after midnight) later occurrences keep;
    // -1 takes it from start_time. Given by the dialog (the time typed) or
    // set when the recording is set, so that a
    // time the spring-forward day skips (02:30 moved to 03:30 that day) is
    // not lost for the days after it; stored beside the table where it
    // differs from the start's (managers/scheduled_recording_times.h).
    int time_of_day = -1;

    // Local time, "%c".
    Glib::ustring get_start_time_text() const;
    time_t get_end_time() const { return start_time + duration; }
    Glib::ustring get_duration_text() const;

    // Every day, week or weekday; any other type is once.
    bool is_recurring() const;
    // A one-time recording that has ended.
    bool is_old(time_t now) const;
    bool is_in(time_t now) const;
    // Begins at or before start and ends at or after end.
    bool covers(time_t start, time_t end) const;
    // Whether some occurrence of this overlaps some occurrence of other,
    // over at least the week after the later of the two first starts.
    bool overlaps(const ScheduledRecording& other) const;
    // Exception when it cannot be scheduled at now: "Failed to save
    // scheduled recording '%1' because its duration is not above zero" or
    // "Failed to save scheduled recording '%1' because it has already ended"
    // (a one-time recording whose end is not after now).
    void check_schedulable(time_t now) const;
};

// The local time of day of t in seconds after midnight.
int get_local_time_of_day(time_t t);

// The start after start_time by the recurrence rule, counted in calendar
// days of local time so that the wall-clock time survives daylight-saving
// changes: a day, a week, or for weekdays the next Monday to Friday, each
// at time_of_day (seconds after local midnight; -1: that of start_time).
// A time of day the new day skips becomes the one the clock shows after
// the change (02:30 becomes 03:30); in the doubled hour it is one of the
// two. Once (and any unknown type) answers start_time itself.
time_t get_next_start_time(time_t start_time, int recurring_type, int time_of_day = -1);

#endif
