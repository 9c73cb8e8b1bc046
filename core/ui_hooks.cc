#include "core/ui_hooks.h"

#include <mutex>

namespace {

std::mutex hooks_mutex;
std::function<void(bool)> record_action_hook;
std::function<void()> quit_hook;

}

void set_record_action_hook(std::function<void(bool active)> hook)
{
    std::lock_guard<std::mutex> lock(hooks_mutex);
    record_action_hook = std::move(hook);
}

void call_record_action_hook(bool active)
{
    std::function<void(bool)> hook;
    {
        std::lock_guard<std::mutex> lock(hooks_mutex);
        hook = record_action_hook;
    }
    if (hook)
    {
        hook(active);
    }
}

void set_quit_hook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(hooks_mutex);
    quit_hook = std::move(hook);
}

void call_quit_hook()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(hooks_mutex);
        hook = quit_hook;
    }
    if (hook)
    {
        hook();
    }
}
