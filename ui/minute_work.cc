/*
 * Two task lists run once per wall-clock minute, paced by a timer that ticks every second. The
 * constructor only registers the tasks; nothing runs before start(). At a minute's turn the
 * callback runs the first list itself, then hands the second to the core's worker as one job. That
 * job shares ownership of Background, so the worker's list outlives this object if need be, though
 * its tasks still refer to the core.
 */
#include "ui/minute_work.h"

#include "core/i18n.h"
#include "managers/auto_record.h"
#include "managers/core.h"

#include <ctime>
#include <gdk/gdk.h>

// The worker's tasks and what they hand one another; only the worker
// touches them once made.
struct MinuteWork::Background
{
    explicit Background(EventChannel& events) : tasks(events) {}

    MinuteTasks tasks;
    bool channels_saved = false;
    // This minute's auto-record search, prepared on the GUI thread.
    BackgroundWork::Job search;
};

MinuteWork::MinuteWork(Core& core, AutoRecord& auto_record)
    : core(core), auto_record(auto_record), tasks(core.get_events()),
      background(std::make_shared<Background>(core.get_events())), background_due(false), source(0), last_seconds(60)
{
    Background& work = *background;
    // Captures a plain reference: a shared pointer here would make Background own itself through
    // its own task list and never be freed.
    work.tasks.add("save channels", [&core, &work]() {
        ChannelManager& channels = core.get_channel_manager();
        // Cleared before the save, so one that is skipped or throws leaves no earlier minute's
        // true for the search to act on.
        work.channels_saved = false;
        // A read-only database was named once at the start; trying it every
        // minute would only put SQLite's refusal in place of that warning.
        if (channels.is_dirty() && !core.get_connection().is_read_only())
        {
            channels.save(core.get_connection());
            work.channels_saved = true;
        }
    }, _("The channels and the guide could not be saved: %1"));
    work.tasks.add("auto record", [&work]() {
        if (work.channels_saved)
        {
            work.search();
        }
    });
    work.tasks.add("save scheduled recordings", [&core]() {
        if (!core.get_connection().is_read_only())
        {
            core.get_scheduled_recording_manager().save(core.get_connection());
        }
    });
    work.tasks.add("prune guide", [&core]() { core.get_channel_manager().prune_epg_events(); });
    work.tasks.add("update", [&core]() { core.get_events().post(EventKind::STATE_CHANGED); });

    tasks.add("check scheduled recordings", [&core]() { core.check_scheduled_recordings(); });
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

bool MinuteWork::post_background()
{
    BackgroundWork& worker = core.get_background_work();
    // Checked before the search is replaced, because a job still running may be using it.
    if (worker.is_busy())
    {
        return false;
    }
    std::shared_ptr<Background> work = background;
    try
    {
        work->search = auto_record.prepare(false);
    }
    catch (...)
    {
        core.get_events().post_current_error();
        // Takes the place of the search kept from an earlier minute, which would otherwise run
        // again.
        work->search = []() {};
    }
    worker.post([work]() { work->tasks.run(); });
    return true;
}

int MinuteWork::on_timeout(void* data)
{
    MinuteWork& work = *static_cast<MinuteWork*>(data);
    const int seconds = time(nullptr) % 60;
    // From 59 to 0 the value drops, so the minute has turned. The starting 60 is above any second,
    // so the first tick passes too.
    if (seconds < work.last_seconds)
    {
        work.tasks.run();
        work.background_due = true;
    }
    if (work.background_due)
    {
        // Stays due while the worker is busy, so the next tick tries again.
        work.background_due = !work.post_background();
    }
    work.last_seconds = seconds;
    return TRUE;
}
