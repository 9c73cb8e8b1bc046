#include "ui/record_toggle.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "managers/core.h"
#include "ui/actions.h"

#include <gdk/gdk.h>

namespace {

// The toggle stops only what it started: a scheduled recording of the
// channel goes on, and the user is told until when.
void report_recording_stop(Core& core, const Channel& channel)
{
    ScheduledRecordingManager& recordings = core.get_scheduled_recording_manager();
    const int running = recordings.get_scheduled_recording_id(channel.channel_id);
    if (running == 0 || !core.get_stream_manager().is_recording(channel))
    {
        g_debug("Recording stopped");
        return;
    }
    const ScheduledRecording recording = recordings.get_scheduled_recording(running);
    const Glib::ustring message = Glib::ustring::compose(_("The scheduled recording '%1' goes on until %2"),
                                                         recording.description,
                                                         get_time_text(recording.get_end_time(), "%H:%M"));
    g_message("%s", message.c_str());
    core.get_events().post(EventKind::ERROR, 0, message);
}

}

RecordToggle::RecordToggle(Core& core, Actions& actions)
    : core(core), actions(actions), in_handler(false), pending(-1), idle_source(0)
{
    toggled_connection =
        actions.toggle_action_record_current->signal_toggled().connect(sigc::mem_fun(*this, &RecordToggle::on_toggled));
    state_connection =
        core.get_stream_manager().signal_record_state().connect(sigc::mem_fun(*this, &RecordToggle::follow));
}

RecordToggle::~RecordToggle()
{
    toggled_connection.disconnect();
    state_connection.disconnect();
    if (idle_source != 0)
    {
        g_source_remove(idle_source);
    }
}

// The toggle follows without running its handler, which would start or
// stop recordings again.
void RecordToggle::follow(bool active)
{
    if (in_handler)
    {
        // Setting a toggle action from inside its own toggled emission lets
        // its menu item activate it once more: settle it afterwards.
        if (pending < 0)
        {
            idle_source = gdk_threads_add_idle(&RecordToggle::on_idle, this);
        }
        pending = active ? 1 : 0;
        return;
    }
    if (actions.toggle_action_record_current && actions.toggle_action_record_current->get_active() != active)
    {
        toggled_connection.block();
        actions.toggle_action_record_current->set_active(active);
        toggled_connection.unblock();
    }
}

int RecordToggle::on_idle(void* data)
{
    RecordToggle& toggle = *static_cast<RecordToggle*>(data);
    const bool active = toggle.pending == 1;
    toggle.pending = -1;
    toggle.idle_source = 0;
    toggle.follow(active);
    return FALSE;
}

void RecordToggle::on_toggled()
{
    struct Guard
    {
        bool& flag;
        explicit Guard(bool& flag) : flag(flag) { flag = true; }
        ~Guard() { flag = false; }
    } guard(in_handler);
    StreamManager& streams = core.get_stream_manager();
    if (actions.toggle_action_record_current->get_active())
    {
        // Unlike a failed start, no tuner also springs the toggle back: it
        // must never show a recording that does not exist.
        try
        {
            core.get_device_manager().check_frontend();
            streams.start_recording(streams.get_display_channel());
        }
        catch (const Glib::Exception& exception)
        {
            follow(false);
            throw Exception(exception.what());
        }
        catch (...)
        {
            follow(false);
            throw Exception(_("Failed to start recording"));
        }
    }
    else if (streams.has_display_stream())
    {
        const Channel& channel = streams.get_display_channel();
        streams.stop_manual_recording(channel);
        report_recording_stop(core, channel);
    }
    core.get_events().post(EventKind::STATE_CHANGED);
}
