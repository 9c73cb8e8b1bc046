#include "core/exception.h"
#include "core/thread.h"

#include <atomic>
#include <functional>
#include <glibmm/fileutils.h>
#include <stdexcept>
#include <vector>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Loops in 10 ms steps until asked to end, or ends itself after max_steps.
class CountingThread : public Thread
{
public:
    explicit CountingThread(int max_steps = -1, std::atomic<bool>* exited = nullptr)
        : Thread("Counting", true), max_steps(max_steps), exited(exited) {}
    ~CountingThread() override { join(true); }

    std::atomic<int> steps{0};

protected:
    void run() override
    {
        while (!is_terminated())
        {
            usleep(10000);
            if (++steps == max_steps)
            {
                terminate();
            }
        }
        if (exited != nullptr)
        {
            *exited = true;
        }
    }

private:
    int max_steps;
    std::atomic<bool>* exited;
};

}

TEST(Thread, SecondStartFailsAndTheFirstRunGoesOn)
{
    CountingThread thread;
    thread.start();
    EXPECT_FALSE(thread.is_terminated());
    try
    {
        thread.start();
        FAIL() << "second start must throw";
    }
    catch (const Exception& exception)
    {
        EXPECT_EQ("'Counting' thread has already been started", exception.what());
    }
    const int before = thread.steps;
    usleep(50000);
    EXPECT_GT(thread.steps, before);
    EXPECT_FALSE(thread.is_terminated());
    thread.join(true);
    EXPECT_TRUE(thread.is_terminated());
}

TEST(Thread, JoinOfANeverStartedThreadReturnsAtOnce)
{
    CountingThread thread;
    EXPECT_TRUE(thread.is_terminated());
    thread.join(false);
    thread.join(true);
    EXPECT_EQ(0, thread.steps);
}

TEST(Thread, SelfTerminationEndsTheLoopAndJoinClearsTheHandle)
{
    CountingThread thread(3);
    thread.start();
    thread.join(false); // waits for the worker that ends on its own
    EXPECT_EQ(3, thread.steps);
    EXPECT_TRUE(thread.is_terminated());
    // Joined means startable again.
    thread.start();
    thread.join(true);
    EXPECT_GE(thread.steps, 3);
}

TEST(Thread, DestroyingARunningWorkerJoinsIt)
{
    std::atomic<bool> exited{false};
    {
        CountingThread thread(-1, &exited);
        thread.start();
        usleep(20000);
        EXPECT_FALSE(exited);
    }
    EXPECT_TRUE(exited);
}

namespace {

// Throws what it is given from run(), the way a worker's fault would.
class FailingThread : public Thread
{
public:
    explicit FailingThread(std::function<void()> fault) : Thread("Failing", true), fault(fault) {}
    ~FailingThread() override { join(true); }

protected:
    void run() override { fault(); }

private:
    std::function<void()> fault;
};

}

// Whatever a run throws is reported once with its message, and the thread
// is left joinable and startable, as after a normal end.
TEST(Thread, AnExceptionOutOfRunIsReportedAndEndsTheRun)
{
    struct Case
    {
        const char* what;
        std::function<void()> fault;
        Glib::ustring message;
    };
    const std::vector<Case> cases = {
        {"the family", [] { throw Exception("No lock"); }, "No lock"},
        {"a Glib error", [] { throw Glib::FileError(Glib::FileError::NO_SUCH_ENTITY, "no such file"); },
         "no such file"},
        {"a standard exception", [] { throw std::length_error("vector too long"); }, "vector too long"},
        {"anything else", [] { throw 42; }, "An unhandled error occurred"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FailingThread thread(c.fault);
        std::vector<Glib::ustring> reported;
        thread.signal_failed().connect([&reported](const Glib::ustring& message) { reported.push_back(message); });
        thread.start();
        thread.join(false);
        EXPECT_EQ(std::vector<Glib::ustring>{c.message}, reported);
        EXPECT_TRUE(thread.is_terminated());
        thread.start();
        thread.join(false);
        EXPECT_EQ(2u, reported.size());
    }
}
