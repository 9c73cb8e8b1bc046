#ifndef QUIVA_UI_MINUTE_WORK_H
#define QUIVA_UI_MINUTE_WORK_H

#include "ui/minute_tasks.h"

class AutoRecord;
class Core;

// The once-a-minute housekeeping, from a one-second GDK-locked timer: the
// first tick does it at once, then the first tick after the wall-clock
// seconds wrap. Saves changed channels with their guide (then searches for
// titles to record), starts and stops the scheduled recordings due, saves
// them, prunes the guide and asks for a redraw; each task on its own
// (MinuteTasks). Nothing is saved to a read-only database. GUI thread.
class MinuteWork
{
public:
    MinuteWork(Core& core, AutoRecord& auto_record);
    // Removes the timer.
    ~MinuteWork();
    MinuteWork(const MinuteWork&) = delete;
    MinuteWork& operator=(const MinuteWork&) = delete;

    void start();

private:
    static int on_timeout(void* data);

    MinuteTasks tasks;
    unsigned int source;
    int last_seconds;
};

#endif
