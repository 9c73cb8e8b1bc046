#ifndef QUIVA_UI_RECORD_TOGGLE_H
#define QUIVA_UI_RECORD_TOGGLE_H

#include <sigc++/connection.h>
#include <sigc++/trackable.h>

class Actions;
class Core;

// The toggle "toggle_action_record_current": turned on it records the
// channel shown (Exception with the cause, or "Failed to start recording",
// and the toggle springs back); turned off it stops that channel's manual
// recording. It follows the stream manager's word on whether the channel
// shown is recorded without running its own handler again. GUI thread.
class RecordToggle : public sigc::trackable
{
public:
    // Connects to the toggle and the stream manager; both outlive it.
    RecordToggle(Core& core, Actions& actions);
    ~RecordToggle();
    RecordToggle(const RecordToggle&) = delete;
    RecordToggle& operator=(const RecordToggle&) = delete;

private:
    void on_toggled();
    void follow(bool active);
    static int on_idle(void* data);

    Core& core;
    Actions& actions;
    sigc::connection toggled_connection;
    sigc::connection state_connection;
    // While the toggled handler runs, the state to show once it is over.
    bool in_handler;
    int pending;
    unsigned int idle_source;
};

#endif
