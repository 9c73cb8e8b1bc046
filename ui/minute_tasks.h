#ifndef QUIVA_UI_MINUTE_TASKS_H
#define QUIVA_UI_MINUTE_TASKS_H

#include <functional>
#include <glibmm/ustring.h>
#include <vector>

class EventChannel;

// The housekeeping the application runs once a minute. Each task runs on its
// own, so one that fails keeps neither the others nor the next minute from
// running; a failure reaches the status line once, not every minute while
// it lasts, and is reported again only after the task has worked once, as
// an ERROR on events. A task given a lasting text (a save: what it holds is
// not kept until the user acts) says its failure in that text, composed
// with the cause, as a lasting ERROR.
class MinuteTasks
{
public:
    explicit MinuteTasks(EventChannel& events) : events(events) {}

    void add(const char* name, std::function<void()> task, const Glib::ustring& lasting = Glib::ustring());
    void run();

private:
    struct Task
    {
        const char* name;
        std::function<void()> run;
        Glib::ustring last_failure;
        Glib::ustring lasting;
    };
    EventChannel& events;
    std::vector<Task> tasks;
};

#endif
