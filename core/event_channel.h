#ifndef QUIVA_CORE_EVENT_CHANNEL_H
#define QUIVA_CORE_EVENT_CHANNEL_H

#include <cstddef>
#include <deque>
#include <mutex>
#include <glibmm/dispatcher.h>
#include <glibmm/ustring.h>
#include <sigc++/signal.h>
#include <vector>

// What a recording's packets looked like when it started, failed or ended.
struct RecordingHealth
{
    size_t continuity_errors = 0;
    size_t transport_errors = 0;
    size_t dropped_packets = 0;
    size_t bytes_written = 0;
};

enum class EventKind
{
    DISPLAY_STARTED,
    DISPLAY_FAILED,
    // The display is to show channel_id: a recording took its tuner to
    // another transponder, or a dialog chose a channel.
    DISPLAY_REQUESTED,
    DISPLAY_STOP_REQUESTED,
    RECORDING_STARTED,
    RECORDING_FAILED,
    RECORDING_ENDED,
    TUNER_LOST,
    TUNER_REGAINED,
    // Every frontend thread asked to stop has ended.
    STREAMS_STOPPED,
    // What is shown, recorded or scheduled changed: titles, status line,
    // guide and status icon are to be redrawn.
    STATE_CHANGED,
    // More of the stored guide is in memory: the guide and the titles that
    // name programmes are to be redrawn.
    GUIDE_LOADED,
    // Recordings were scheduled off the GUI thread: the due ones are to be
    // started (the core does it on the receiving thread).
    SCHEDULE_CHANGED,
    ERROR,
    // A guide collector on device filed new events; posted at most about
    // once a second per collector, and once more when it ends.
    GUIDE_UPDATED,
    // A scan on device moved on: step of total transponders done, and its
    // findings waiting with the scan. SCAN_ENDED closes it, with the cause
    // of a failure as text (empty when it ran to its end).
    SCAN_PROGRESS,
    SCAN_ENDED,
    // A search the user started found programmes it could not schedule:
    // text is the short form for the status line, lines the whole account
    // (a heading, then each skipped programme with its reason).
    AUTO_RECORD_DONE
};

// One piece of news; which fields mean something depends on the kind.
struct CoreEvent
{
    EventKind kind = EventKind::STATE_CHANGED;
    unsigned int channel_id = 0;
    // The frontend's path, for tuner and stream news.
    Glib::ustring device;
    // The cause of a failure or error, or the file of a stream.
    Glib::ustring text;
    // Of a recording that ended.
    RecordingHealth health;
    // An ERROR the user must act on (a save that did not happen): it stays
    // where the user looks until read, as failed recordings and lost tuners do.
    bool lasting = false;
    // Of scan news.
    unsigned int step = 0;
    unsigned int total = 0;
    // Of auto-record news.
    std::vector<Glib::ustring> lines;

    static CoreEvent make(EventKind kind, unsigned int channel_id = 0, const Glib::ustring& text = "");
};

// The one way news goes up from the core to the windows: any thread posts,
// the main context of the thread that made the channel delivers, in the
// order posted, to every subscriber. Posting never blocks on the receiver
// (at most one wake-up is pending however many events wait).
class EventChannel
{
public:
    EventChannel();
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    void post(const CoreEvent& event);
    void post(EventKind kind, unsigned int channel_id = 0, const Glib::ustring& text = "");
    // An ERROR with the message of the exception being handled; call only
    // inside a catch handler. Never rethrows.
    void post_current_error();

    // Emitted on the receiving thread, one event at a time.
    sigc::signal<void, const CoreEvent&>& signal_event() { return event_signal; }
    // Delivers what is waiting now, on the receiving thread (as the main
    // loop would).
    void deliver();
    size_t get_pending() const;

private:
    mutable std::mutex mutex;
    std::deque<CoreEvent> pending;
    bool woken;
    Glib::Dispatcher dispatcher;
    sigc::signal<void, const CoreEvent&> event_signal;
};

#endif
