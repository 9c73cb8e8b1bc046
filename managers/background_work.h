#ifndef QUIVA_MANAGERS_BACKGROUND_WORK_H
#define QUIVA_MANAGERS_BACKGROUND_WORK_H

#include "core/thread.h"

class EventChannel;

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// The core's one worker for the long jobs the GUI thread must not wait on:
// the minute's saves, the guide's prune and the auto-record search. Jobs
// run one at a time in the order posted; each reports its own results and
// errors on the event channel; one that throws anyway is posted there as
// an error, and the jobs after it run. Posted from the GUI thread.
class BackgroundWork : public Thread
{
public:
    typedef std::function<void()> Job;

    // Starts the thread.
    explicit BackgroundWork(EventChannel& events);
    // finish().
    ~BackgroundWork() override;

    // Queues job; dropped once finish() was called.
    void post(Job job);
    // A job queued or running.
    bool is_busy() const;
    // Waits until no job is queued or running.
    void wait_until_idle();
    // For a long job to look at between its steps: a quit asks it to end.
    bool is_stopping() const { return is_terminated(); }
    // Drops the queued jobs, asks the running one to end, and joins the
    // thread; before the core's final save.
    void finish();

protected:
    void run() override;

private:
    EventChannel& events;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool running_job = false;
    bool finishing = false;
};

#endif
