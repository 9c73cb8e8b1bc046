#include "managers/background_work.h"

#include "core/event_channel.h"

#include <glib.h>

BackgroundWork::BackgroundWork(EventChannel& events) : Thread("Background work", true), events(events)
{
    start();
}

BackgroundWork::~BackgroundWork()
{
    finish();
}

void BackgroundWork::post(Job job)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (finishing)
        {
            return;
        }
        jobs.push_back(std::move(job));
    }
    changed.notify_all();
}

bool BackgroundWork::is_busy() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return running_job || !jobs.empty();
}

void BackgroundWork::wait_until_idle()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return finishing || (!running_job && jobs.empty()); });
}

void BackgroundWork::finish()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        finishing = true;
        jobs.clear();
    }
    terminate();
    changed.notify_all();
    join(true);
}

void BackgroundWork::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (!finishing)
    {
        if (jobs.empty())
        {
            changed.wait(lock);
            continue;
        }
        Job job = std::move(jobs.front());
        jobs.pop_front();
        running_job = true;
        lock.unlock();
        try
        {
            job();
        }
        catch (...)
        {
            // One that did not report its own failure must not end the
            // worker for the jobs after it.
            events.post_current_error();
        }
        lock.lock();
        running_job = false;
        changed.notify_all();
    }
}
