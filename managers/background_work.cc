#include "managers/background_work.h"

#include <glib.h>

BackgroundWork::BackgroundWork() : Thread("Background work", true)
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
            // Jobs report their own failures; one that did not must not end
            // the worker for the jobs after it.
            g_message("A background job failed without reporting it");
        }
        lock.lock();
        running_job = false;
        changed.notify_all();
    }
}
