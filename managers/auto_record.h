#ifndef QUIVA_MANAGERS_AUTO_RECORD_H
#define QUIVA_MANAGERS_AUTO_RECORD_H

#include "dvb/channel.h"

#include <glibmm/ustring.h>
#include <vector>

class ScheduledRecordingManager;

// What one automatic-recording search did with the programmes it found
// that were not already scheduled: each as "'title' (channel, Sun 20:00)",
// a skipped one followed by ": " and why it was refused.
struct AutoRecordOutcome
{
    std::vector<Glib::ustring> scheduled;
    std::vector<Glib::ustring> skipped;
};

// Schedules every programme of the channels whose title contains one of the
// titles (case ignored), that has not ended and that no recording covers
// yet, with the configured extra minutes. A refusal of one (a busy tuner, an ended
// programme) is logged and kept in the outcome; the rest still run. GUI
// thread, like the manager.
AutoRecordOutcome schedule_auto_recordings(const std::vector<Glib::ustring>& titles, ChannelList& channels,
                                           ScheduledRecordingManager& recordings);

// One line for the status line: how many were scheduled, how many skipped
// and the first skipped with its reason; empty when there was nothing new.
Glib::ustring get_auto_record_summary(const AutoRecordOutcome& outcome);

#endif
