#include "ui/minute_work.h"

#include "managers/core.h"
#include "ui/auto_record.h"

#include <ctime>
#include <gdk/gdk.h>

MinuteWork::MinuteWork(Core& core, AutoRecord& auto_record) : tasks(core.get_events()), source(0), last_seconds(60)
{
    // A read-only database was named once at the start; trying it every
    // minute would only put SQLite's refusal in place of that warning.
    tasks.add("save channels", [&core, &auto_record]() {
        if (core.get_channel_manager().is_dirty() && !core.get_connection().is_read_only())
        {
            core.get_channel_manager().save(core.get_connection());
            // Said when something new was scheduled, not every minute over
            // the same refusals.
            const AutoRecordOutcome outcome = auto_record.check();
            if (!outcome.scheduled.empty())
            {
                core.get_events().post(EventKind::ERROR, 0, get_auto_record_summary(outcome));
            }
        }
    });
    tasks.add("check scheduled recordings", [&core]() { core.check_scheduled_recordings(); });
    tasks.add("save scheduled recordings", [&core]() {
        if (!core.get_connection().is_read_only())
        {
            core.get_scheduled_recording_manager().save(core.get_connection());
        }
    });
    tasks.add("prune guide", [&core]() { core.get_channel_manager().prune_epg_events(); });
    tasks.add("update", [&core]() { core.get_events().post(EventKind::STATE_CHANGED); });
}

MinuteWork::~MinuteWork()
{
    if (source != 0)
    {
        g_source_remove(source);
    }
}

void MinuteWork::start()
{
    source = gdk_threads_add_timeout(1000, &MinuteWork::on_timeout, this);
}

int MinuteWork::on_timeout(void* data)
{
    MinuteWork& work = *static_cast<MinuteWork*>(data);
    const int seconds = time(nullptr) % 60;
    if (seconds < work.last_seconds)
    {
        work.tasks.run();
    }
    work.last_seconds = seconds;
    return TRUE;
}
