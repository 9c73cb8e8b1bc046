#include "core/exception.h"
#include "core/event_channel.h"
#include "ui/minute_tasks.h"

#include <gtest/gtest.h>
#include <vector>

// The application's once-a-minute housekeeping.

TEST(MinuteTasks, AFailingTaskStopsNeitherTheOthersNorItselfAndIsReportedOncePerFault)
{
    std::vector<Glib::ustring> reported;
    EventChannel events;
    events.signal_event().connect([&](const CoreEvent& event) { reported.push_back(event.text); });
    std::vector<const char*> failures = {"disk full", "disk full", nullptr, "disk full", "locked"};
    size_t minute = 0;
    int later_runs = 0;
    MinuteTasks tasks(events);
    tasks.add("save", [&]() {
        if (failures[minute] != nullptr)
        {
            throw Exception(failures[minute]);
        }
    });
    tasks.add("update", [&]() { later_runs++; });
    for (minute = 0; minute < failures.size(); minute++)
    {
        tasks.run();
    }
    events.deliver();
    EXPECT_EQ(5, later_runs);
    // Once for the first fault, again after it had cleared, once for a new one.
    EXPECT_EQ((std::vector<Glib::ustring>{"disk full", "disk full", "locked"}), reported);
}
