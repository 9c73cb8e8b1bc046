#ifndef QUIVA_STREAMING_LOCK_WATCH_H
#define QUIVA_STREAMING_LOCK_WATCH_H

#include <cstdint>

class EventChannel;
class Frontend;

// Tells the log when a streaming tuner loses its lock and when it has it
// again, once each. A tuner without lock delivers nothing, so the status is
// asked only when data that was flowing stops for a while, and again when
// data comes back after a loss: nothing wakes the frontend thread while the
// tuner is quiet. Each change also goes to events as TUNER_LOST or
// TUNER_REGAINED with the frontend's path. Used by the frontend thread only.
class LockWatch
{
public:
    LockWatch(Frontend& frontend, EventChannel& events);

    // A new run: the tuner was locked when its streams were set up.
    void restart(int64_t now);
    // Milliseconds the thread may wait for data before calling on_quiet, or
    // -1 for no limit.
    int get_timeout(int64_t now) const;
    void on_quiet();
    void on_data(int64_t now);

private:
    Frontend& frontend;
    EventChannel& events;
    int64_t last_data;
    bool checked;
    bool lost;
};

#endif
