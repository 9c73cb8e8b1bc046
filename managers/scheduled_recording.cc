#include "managers/scheduled_recording.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/duration_text.h"

#include <vector>

namespace {

const time_t WEEK = 604800;

time_t add_local_days(time_t t, int days, int time_of_day)
{
    struct tm local;
    localtime_r(&t, &local);
    local.tm_mday += days;
    if (time_of_day >= 0)
    {
        local.tm_hour = time_of_day / 3600;
        local.tm_min = time_of_day / 60 % 60;
        local.tm_sec = time_of_day % 60;
    }
    // Let mktime decide whether the new day is in summer time.
    local.tm_isdst = -1;
    return mktime(&local);
}

int get_local_weekday(time_t t)
{
    struct tm local;
    localtime_r(&t, &local);
    return local.tm_wday;
}

struct Occurrences
{
    explicit Occurrences(const ScheduledRecording& recording)
        : recording(recording), starts{ recording.start_time }, finished(false)
    {
    }

    void add_next()
    {
        starts.push_back(get_next_start_time(starts.back(), recording.recurring_type, recording.time_of_day));
        if (!recording.is_recurring())
        {
            finished = true;
        }
    }

    bool is_complete(const Occurrences& other) const
    {
        return finished || starts.back() - other.starts.front() >= WEEK;
    }

    const ScheduledRecording& recording;
    std::vector<time_t> starts;
    bool finished;
};

}

time_t get_next_start_time(time_t start_time, int recurring_type, int time_of_day)
{
    switch (recurring_type)
    {
    case RECURRING_TYPE_EVERY_DAY:
        return add_local_days(start_time, 1, time_of_day);
    case RECURRING_TYPE_EVERY_WEEK:
        return add_local_days(start_time, 7, time_of_day);
    case RECURRING_TYPE_EVERY_WEEKDAY:
    {
        int weekday = get_local_weekday(start_time);
        return add_local_days(start_time, weekday == 5 ? 3 : weekday == 6 ? 2 : 1, time_of_day);
    }
    default:
        return start_time;
    }
}

Glib::ustring ScheduledRecording::get_start_time_text() const
{
    return get_time_text(start_time, "%c");
}

Glib::ustring ScheduledRecording::get_duration_text() const
{
    return ::get_duration_text(duration);
}

int get_local_time_of_day(time_t t)
{
    struct tm local;
    localtime_r(&t, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

bool ScheduledRecording::is_recurring() const
{
    return recurring_type >= RECURRING_TYPE_EVERY_DAY && recurring_type <= RECURRING_TYPE_EVERY_WEEKDAY;
}

bool ScheduledRecording::is_old(time_t now) const
{
    return !is_recurring() && get_end_time() < now;
}

void ScheduledRecording::check_schedulable(time_t now) const
{
    if (duration <= 0)
    {
        throw Exception(Glib::ustring::compose(
            _("Failed to save scheduled recording '%1' because its duration is not above zero"), description));
    }
    if (!is_recurring() && get_end_time() <= now)
    {
        throw Exception(Glib::ustring::compose(
            _("Failed to save scheduled recording '%1' because it has already ended"), description));
    }
}

bool ScheduledRecording::is_in(time_t now) const
{
    return start_time <= now && now < get_end_time();
}

// Both ends included: a recording made from a programme without padding
// covers exactly that programme.
bool ScheduledRecording::covers(time_t start, time_t end) const
{
    return start_time <= start && end <= get_end_time();
}

bool ScheduledRecording::overlaps(const ScheduledRecording& other) const
{
    Occurrences a(*this);
    Occurrences b(other);
    while (!(a.is_complete(b) && b.is_complete(a)))
    {
        a.add_next();
        b.add_next();
    }
    for (time_t x : a.starts)
    {
        for (time_t y : b.starts)
        {
            if (y < x + duration && x < y + other.duration)
            {
                return true;
            }
        }
    }
    return false;
}
