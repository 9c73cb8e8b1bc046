#ifndef QUIVA_UI_MINUTE_WORK_H
#define QUIVA_UI_MINUTE_WORK_H

#include "ui/minute_tasks.h"

#include <memory>

class AutoRecord;
class Core;

// The once-a-minute housekeeping, from a one-second GDK-locked timer: the
// first tick does it at once, then the first tick after the wall-clock
// seconds wrap. On the GUI thread it starts and stops the scheduled
// recordings due and asks for a redraw; on the core's worker it saves
// changed channels with their guide (once the guide is loaded; then
// searches for titles to record), saves the scheduled recordings and
// prunes the guide, and asks for a redraw when done. Each task on its own
// (MinuteTasks). Nothing is saved to a read-only database. While the worker still has the last minute's work, this
// minute's waits for it instead of queueing behind.
class MinuteWork
{
public:
    MinuteWork(Core& core, AutoRecord& auto_record);
    // Removes the timer; work already queued runs without this object.
    ~MinuteWork();
    MinuteWork(const MinuteWork&) = delete;
    MinuteWork& operator=(const MinuteWork&) = delete;

    void start();

private:
    static int on_timeout(void* data);
    // Queues the worker's part when the worker is free; false when not.
    bool post_background();

    Core& core;
    AutoRecord& auto_record;
    MinuteTasks tasks;
    // Shared with the jobs queued, which may outlive this object.
    struct Background;
    std::shared_ptr<Background> background;
    bool background_due;
    unsigned int source;
    int last_seconds;
};

#endif
