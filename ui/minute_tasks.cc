#include "ui/minute_tasks.h"

#include "core/event_channel.h"
#include "core/exception.h"
#include "core/i18n.h"

#include <glib.h>

namespace {

Glib::ustring current_failure()
{
    try
    {
        throw;
    }
    catch (const Glib::Exception& exception)
    {
        return exception.what();
    }
    catch (...)
    {
        return _("An unhandled error occurred");
    }
}

}

void MinuteTasks::add(const char* name, std::function<void()> task, const Glib::ustring& lasting)
{
    tasks.push_back(Task{name, std::move(task), Glib::ustring(), lasting});
}

void MinuteTasks::run()
{
    for (Task& task : tasks)
    {
        try
        {
            task.run();
            task.last_failure.clear();
        }
        catch (...)
        {
            const Glib::ustring failure = current_failure();
            g_message("Minute task '%s' failed: %s", task.name, failure.c_str());
            if (failure != task.last_failure)
            {
                task.last_failure = failure;
                if (task.lasting.empty())
                {
                    events.post_current_error();
                }
                else
                {
                    CoreEvent event = CoreEvent::make(EventKind::ERROR, 0, Glib::ustring::compose(task.lasting, failure));
                    event.lasting = true;
                    events.post(event);
                }
            }
        }
    }
}
