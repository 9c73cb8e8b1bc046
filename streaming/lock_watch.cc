#include "streaming/lock_watch.h"

#include <algorithm>
#include <glib.h>

#include "dvb/frontend.h"

namespace {

// Longer than any gap of a service's packets while the tuner is locked.
const int64_t QUIET_TIME = 250000;

}

LockWatch::LockWatch(Frontend& frontend) : frontend(frontend), last_data(0), checked(false), lost(false) {}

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
        g_message("Lock lost (%s): no data until it returns", frontend.get_path().c_str());
    }
}

void LockWatch::on_data(int64_t now)
{
    last_data = now;
    checked = false;
    if (lost && frontend.has_lock())
    {
        lost = false;
        g_message("Lock regained (%s)", frontend.get_path().c_str());
    }
}
