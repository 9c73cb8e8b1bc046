#include "core/thread.h"

#include "core/exception.h"
#include "core/i18n.h"

#include <exception>
#include <glib.h>

Thread::Thread(const Glib::ustring& name, bool join_on_destroy)
    : terminated(true), thread(nullptr), name(name), join_on_destroy(join_on_destroy), started(false)
{
    g_debug("Thread '%s' created", name.c_str());
}

Thread::~Thread()
{
    if (join_on_destroy)
    {
        join(true);
    }
}

void Thread::start()
{
    Glib::Threads::RecMutex::Lock lock(mutex);
    if (thread != nullptr)
    {
        throw Exception("'" + name + "'" + _(" thread has already been started"));
    }
    terminated = false;
    {
        std::lock_guard<std::mutex> guard(started_mutex);
        started = false;
    }
    thread = Glib::Threads::Thread::create(sigc::mem_fun(*this, &Thread::on_run));
    g_debug("Waiting for '%s' to start", name.c_str());
    std::unique_lock<std::mutex> wait(started_mutex);
    started_changed.wait(wait, [this] { return started; });
    g_debug("Thread '%s' started", name.c_str());
}

void Thread::on_run()
{
    {
        std::lock_guard<std::mutex> guard(started_mutex);
        started = true;
    }
    started_changed.notify_all();
    try
    {
        run();
    }
    catch (...)
    {
        report_failure();
    }
    terminated = true;
    g_debug("Thread '%s' exited", name.c_str());
}

// An exception out of a worker would reach glibmm's handler on this thread
// or end the process; the owner hears of it instead.
void Thread::report_failure()
{
    Glib::ustring message;
    try
    {
        throw;
    }
    catch (const Glib::Exception& exception)
    {
        message = exception.what();
    }
    catch (const std::exception& exception)
    {
        message = exception.what();
    }
    catch (...)
    {
        message = _("An unhandled error occurred");
    }
    g_message("Thread '%s' failed: %s", name.c_str(), message.c_str());
    try
    {
        failed_signal(message);
    }
    catch (...)
    {
        g_message("Thread '%s' could not report its failure", name.c_str());
    }
}

void Thread::join(bool set_terminate)
{
    Glib::Threads::Thread* running = nullptr;
    {
        Glib::Threads::RecMutex::Lock lock(mutex);
        running = thread;
        if (running != nullptr && set_terminate)
        {
            terminated = true;
            g_debug("Thread '%s' marked for termination", name.c_str());
        }
    }
    if (running == nullptr)
    {
        return;
    }
    g_debug("Thread '%s' waiting for join ...", name.c_str());
    running->join();
    g_debug("Thread '%s' joined", name.c_str());
    Glib::Threads::RecMutex::Lock lock(mutex);
    thread = nullptr;
    terminated = true;
}

void Thread::terminate()
{
    Glib::Threads::RecMutex::Lock lock(mutex);
    terminated = true;
    g_debug("Thread '%s' marked for termination", name.c_str());
}
