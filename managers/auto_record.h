#ifndef QUIVA_MANAGERS_AUTO_RECORD_H
#define QUIVA_MANAGERS_AUTO_RECORD_H

#include "managers/background_work.h"
#include "managers/scheduled_recording_manager.h"

#include <glibmm/ustring.h>
#include <vector>

class ChannelManager;
class Connection;
class Core;

// What one automatic-recording search did with the programmes it found
// that were not already scheduled: each as "'title' (channel, Sun 20:00)",
// a skipped one followed by ": " and why it was refused.
struct AutoRecordOutcome
{
    std::vector<Glib::ustring> scheduled;
    std::vector<Glib::ustring> skipped;
    // Found but not looked at: past the limit of one search, or a quit came.
    size_t left = 0;
};

// At most this many programmes are scheduled by one search (one a minute);
// the rest follow in the next ones.
const size_t AUTO_RECORD_LIMIT = 500;

// Schedules the programmes of the channels whose title contains one of the
// titles (case ignored), that have not ended and that no recording covers
// yet, with the request's extra minutes, at most request.limit of them. A
// refusal of one (a busy tuner) is logged and kept in the outcome; the rest
// still run. Goes through the guides once per title and checks each match
// against an index, so it grows with the guide and the matches; may run on
// a worker (the lists are visited one channel at a time) and ends early
// when request.stopping says so. Saves the recordings on connection.
AutoRecordOutcome schedule_auto_recordings(const std::vector<Glib::ustring>& titles, ChannelManager& channels,
                                           ScheduledRecordingManager& recordings, const ScheduleBatchRequest& request,
                                           Connection& connection);

// One line for the status line: how many were scheduled, how many skipped
// and the first skipped with its reason; empty when there was nothing new.
Glib::ustring get_auto_record_summary(const AutoRecordOutcome& outcome);
// The short form when every skipped one is listed elsewhere: the counts alone.
Glib::ustring get_auto_record_counts(const AutoRecordOutcome& outcome);
// The whole account of a search that skipped some: a heading with the
// counts, then every skipped programme with its reason.
std::vector<Glib::ustring> get_auto_record_report(const AutoRecordOutcome& outcome);

// Recording by title for a core: schedules every guide event whose title
// holds one of the titles of the setting "auto_record" (case ignored, titles
// only) and that is not scheduled yet, with the configured extra minutes,
// on the core's worker (schedule_auto_recordings). The settings and the
// channel shown are read on the GUI thread when the search is prepared.
class AutoRecord
{
public:
    explicit AutoRecord(Core& core) : core(core) {}

    // The search to run on the worker: it posts what it scheduled (and,
    // with say_nothing_new, that it found nothing new) as an ERROR, and
    // SCHEDULE_CHANGED when it scheduled something. With say_nothing_new
    // (the user's own save) a search that skipped some posts AUTO_RECORD_DONE
    // with every skipped one instead of the ERROR. Its failure propagates.
    BackgroundWork::Job prepare(bool say_nothing_new);
    // prepare, queued on the worker; a failure is posted.
    void start(bool say_nothing_new);

private:
    Core& core;
};

#endif
