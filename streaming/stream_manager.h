#ifndef QUIVA_STREAMING_STREAM_MANAGER_H
#define QUIVA_STREAMING_STREAM_MANAGER_H

#include <functional>
#include <memory>
#include <thread>
#include <sigc++/signal.h>
#include <vector>

#include "streaming/frontend_thread.h"

class Channel;
class Frontend;

// Owns one frontend thread per tuner and decides which tuner serves a
// request: a tuner already on the right transponder first; a tuner that is
// recording is never taken away to show something; a new manual recording
// on another transponder needs a tuner with no streams at all. Called on the
// GUI thread only; requests return at once, their set-up and its result
// come from the frontend threads (see FrontendThread).
class StreamManager
{
public:
    typedef std::vector<std::unique_ptr<FrontendThread>> FrontendThreadList;

    StreamManager();
    ~StreamManager();
    StreamManager(const StreamManager&) = delete;
    StreamManager& operator=(const StreamManager&) = delete;

    // One thread per frontend, in the device manager's order, sharing the
    // context (which outlives them).
    void create(const std::vector<Frontend*>& frontends, const StreamingContext& context);
    // Starts every frontend thread; during a stop, once it has ended.
    void start();
    // Asks every frontend thread and its EPG thread to end and returns at
    // once: a helper thread joins them (a set-up may be waiting for a lock
    // or a section), and then, on the GUI thread (STREAMS_STOPPED on the
    // event channel), each then given since runs, in order. Meanwhile
    // requests for streams are refused ("The tuners are stopping"). Guide
    // collection resumes with the next display or recording set up.
    void stop(std::function<void()> then = std::function<void()>());
    // stop, waiting until all have ended; what was to run then does not.
    // For the quit, once the window is gone.
    void stop_and_wait();
    bool is_stopping() const { return joiner.joinable(); }
    // then at once, or once the stop under way has ended (after a start
    // asked for meanwhile).
    void when_stopped(std::function<void()> then);

    // Exception "Failed to get available frontend" when no tuner qualifies.
    void start_display(Channel& channel);
    void stop_display();
    void start_recording(Channel& channel);
    // The scheduled form, start_recording (channel, scheduled recording),
    // joins here with the scheduled recordings; it uses
    // start_recording_on(device, channel, description).
    void start_recording_on(const Glib::ustring& device, Channel& channel, const Glib::ustring& description,
                            time_t from = 0);
    void stop_recording(const Channel& channel);
    // What the user's record toggle stops: a scheduled recording of the
    // channel goes on until its schedule ends it.
    void stop_manual_recording(const Channel& channel);

    bool is_recording() const;
    bool is_recording(const Channel& channel) const;
    bool has_display_stream() const;
    // Exception "Failed to get display stream" when nothing is shown.
    ChannelStream& get_display_stream() const;
    Channel& get_display_channel() const;
    const FrontendThreadList& get_frontend_threads() const { return frontend_threads; }

    // Emits signal_record_state with whether the displayed channel is being
    // recorded; nothing without a display. Every start and stop above
    // calls it.
    void update_record_action();
    // For the "record current channel" toggle: active exactly when the
    // displayed channel is being recorded. Emitted on the GUI thread.
    sigc::signal<void, bool>& signal_record_state() { return record_state; }

private:
    // Exception while a stop is under way: a stream added now would refer
    // to a list that may be replaced once the threads have ended.
    void check_not_stopping() const;
    void on_stopped();
    FrontendThread* find_tuned(const Channel& channel) const;
    [[noreturn]] void throw_unavailable(const Channel& channel) const;
    bool is_compatible(const FrontendThread& thread, const Channel& channel) const;

    FrontendThreadList frontend_threads;
    sigc::signal<void, bool> record_state;
    sigc::connection events_connection;
    EventChannel* events;
    // Joins the threads while a stop is under way.
    std::thread joiner;
    unsigned int stop_number;
    // A start was asked for during the stop under way.
    bool restart_pending;
    std::vector<std::function<void()>> after_stop;
};

#endif
