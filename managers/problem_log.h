#ifndef QUIVA_MANAGERS_PROBLEM_LOG_H
#define QUIVA_MANAGERS_PROBLEM_LOG_H

#include "core/event_channel.h"

#include <ctime>
#include <glibmm/ustring.h>
#include <sigc++/connection.h>
#include <vector>

class ChannelManager;

// One piece of news that waits for the user.
struct Problem
{
    EventKind kind = EventKind::ERROR;
    // The tuner it is about, if any.
    Glib::ustring device;
    // Finished, translated, plain text.
    Glib::ustring text;
    // When it last happened, and how often since it was last read.
    time_t time = 0;
    unsigned int count = 1;
};

// What needs the user's attention and stays until read, whatever the view
// shows: failed recordings, lost tuners and the ERRORs marked lasting (a
// save that did not happen). Transient news is not kept. The same text
// again counts once more instead of adding a line; a tuner that is back
// takes its own loss away. Fed by the event channel it was made on, before
// the windows hear the same event; GUI thread only.
class ProblemLog
{
public:
    // The channels name the recordings that failed; both outlive the log.
    ProblemLog(EventChannel& events, ChannelManager& channels);
    ~ProblemLog();
    ProblemLog(const ProblemLog&) = delete;
    ProblemLog& operator=(const ProblemLog&) = delete;

    static bool is_lasting(const CoreEvent& event);
    // What the user reads of a lasting event.
    Glib::ustring describe(const CoreEvent& event) const;

    // Oldest first.
    const std::vector<Problem>& get_unread() const { return unread; }
    void mark_all_read() { unread.clear(); }

private:
    void on_event(const CoreEvent& event);
    void add(const CoreEvent& event, time_t now);

    ChannelManager& channels;
    std::vector<Problem> unread;
    sigc::connection connection;
};

#endif
