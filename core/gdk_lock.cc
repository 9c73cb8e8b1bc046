#include "core/gdk_lock.h"

#include <atomic>

namespace {

std::atomic<void (*)()> enter_hook{nullptr};
std::atomic<void (*)()> leave_hook{nullptr};

}

void set_gdk_lock_hooks(void (*enter)(), void (*leave)())
{
    enter_hook = enter;
    leave_hook = leave;
}

GdkLock::GdkLock()
{
    if (auto enter = enter_hook.load())
    {
        enter();
    }
}

GdkLock::~GdkLock()
{
    if (auto leave = leave_hook.load())
    {
        leave();
    }
}
