/*
 * Leaving in the destructor releases GDK's lock on exceptions and early returns too.
 */
#include "ui/gdk_lock.h"

#include <gdk/gdk.h>

GdkLock::GdkLock()
{
    gdk_threads_enter();
}

GdkLock::~GdkLock()
{
    gdk_threads_leave();
}
