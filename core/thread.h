#ifndef QUIVA_CORE_THREAD_H
#define QUIVA_CORE_THREAD_H

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <glibmm/threads.h>
#include <glibmm/ustring.h>
#include <sigc++/signal.h>

// Base of the long-lived workers. Termination is cooperative: run() loops in
// bounded steps while is_terminated() is false. start() returns only once
// the new thread has entered on_run(). A joined thread may be started again.
class Thread
{
public:
    Thread(const Glib::ustring& name, bool join_on_destroy);
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Throws Exception when a run is already in progress.
    void start();
    // Waits for the run to end; with set_terminate, asks it to end first.
    // Does nothing when no thread runs. The lock is released while waiting.
    void join(bool set_terminate);
    // Asks the loop to end without waiting; a worker may call it on itself.
    void terminate();
    bool is_terminated() const { return terminated; }

    // Emitted in the worker when run() ended by an exception, with its
    // message (already logged); the thread is then stopping as after a
    // normal end. Connect before start(); slots only queue (post to an
    // EventChannel): the worker never touches a widget.
    sigc::signal<void, const Glib::ustring&>& signal_failed() { return failed_signal; }

protected:
    // The worker's body. What it does not catch ends the run and is
    // reported by signal_failed, never left to the platform thread.
    virtual void run() = 0;

private:
    void on_run();
    // Inside a catch handler only.
    void report_failure();

    // Polled by the worker while other threads set it.
    std::atomic<bool> terminated;
    Glib::Threads::Thread* thread;
    Glib::Threads::RecMutex mutex;
    Glib::ustring name;
    bool join_on_destroy;
    // Set by the new thread as it enters on_run; start() waits on it.
    std::mutex started_mutex;
    std::condition_variable started_changed;
    bool started;
    sigc::signal<void, const Glib::ustring&> failed_signal;
};

#endif
