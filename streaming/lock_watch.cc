#include "streaming/lock_watch.h"

#include <algorithm>
#include <glib.h>

#include "core/event_channel.h"
#include "dvb/frontend.h"

namespace {

// Longer than any gap of a service's packets while the tuner is locked.
const int64_t QUIET_TIME = 250000;

}

LockWatch::LockWatch(Frontend& frontend, EventChannel& events)
    : frontend(frontend), events(events), last_data(0), checked(false), lost(false)
{
}

void LockWatch::restart(int64_t now)
{
    last_data = now;
    checked = false;
    lost = false;
}

int LockWatch::get_timeout(int64_t now) const
{
    if (checked || lost)
    {
        return -1;
    }
    return static_cast<int>(std::max<int64_t>(0, last_data + QUIET_TIME - now) / 1000) + 1;
}

void LockWatch::on_quiet()
{
    checked = true;
    if (!frontend.has_lock())
    {
        lost = true;
        const Glib::ustring path = frontend.get_path();
        g_message("Lock lost (%s): no data until it returns", path.c_str());
        CoreEvent event = CoreEvent::make(EventKind::TUNER_LOST);
        event.device = path;
        events.post(event);
    }
}

void LockWatch::on_data(int64_t now)
{
    last_data = now;
    checked = false;
    if (lost && frontend.has_lock())
    {
        lost = false;
        const Glib::ustring path = frontend.get_path();
        g_message("Lock regained (%s)", path.c_str());
        CoreEvent event = CoreEvent::make(EventKind::TUNER_REGAINED);
        event.device = path;
        events.post(event);
    }
}
