#ifndef QUIVA_STREAMING_STREAM_MANAGER_H
#define QUIVA_STREAMING_STREAM_MANAGER_H

#include <memory>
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
    void start();
    // Joins every frontend thread and its EPG thread; guide collection
    // resumes with the next display or recording set up on the tuner.
    void stop();

    // Exception "Failed to get available frontend" when no tuner qualifies.
    void start_display(Channel& channel);
    void stop_display();
    void start_recording(Channel& channel);
    // The scheduled form, start_recording (channel, scheduled recording),
    // joins here with the scheduled recordings; it uses
    // start_recording_on(device, channel, description).
    void start_recording_on(const Glib::ustring& device, Channel& channel, const Glib::ustring& description);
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
    FrontendThread* find_tuned(const Channel& channel) const;
    [[noreturn]] void throw_unavailable(const Channel& channel) const;
    bool is_compatible(const FrontendThread& thread, const Channel& channel) const;

    FrontendThreadList frontend_threads;
    sigc::signal<void, bool> record_state;
    sigc::connection events_connection;
};

#endif
