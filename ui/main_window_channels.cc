#include "ui/main_window.h"

#include "core/event_channel.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "managers/core.h"
#include "managers/scheduled_recording_streams.h"
#include "ui/actions.h"
#include "ui/channels_dialog.h"
#include "ui/widgets.h"

// The streams are stopped while the list is replaced, and started again
// whatever happens, so that live TV and the recordings come back.
void MainWindow::replace_channels(const ChannelList& channels)
{
    StreamManager& streams = core.get_stream_manager();
    on_stop_display();
    streams.stop();
    try
    {
        core.get_channel_manager().set_channels(channels, core.get_connection());
    }
    catch (...)
    {
        streams.start();
        throw;
    }
    streams.start();
    // Their rows went with the channels; requests must not trip over them.
    for (const ScheduledRecording& recording :
         core.get_scheduled_recording_manager().remove_recordings_without_channel())
    {
        g_message("Scheduled recording '%s' removed with its channel", recording.description.c_str());
    }
}

void MainWindow::connect_channels_action()
{
    actions.action_channels->signal_activate().connect([this]() {
        try
        {
            edit_channels();
        }
        catch (...)
        {
            core.get_events().post_current_error();
        }
    });
    actions.action_channels->set_sensitive(true);
}

void MainWindow::edit_channels()
{
    StreamManager& streams = core.get_stream_manager();
    if (streams.is_recording())
    {
        throw Exception(_("Please stop all recordings before editing channels"));
    }
    if (!channels_dialog)
    {
        channels_dialog.reset(&require_derived_widget<ChannelsDialog>(builder, "dialog_channels", core));
    }
    ChannelsDialog& dialog = static_cast<ChannelsDialog&>(*channels_dialog);
    dialog.set_transient_for(*this);
    if (core.get_channel_manager().get_channels().empty() && !core.get_device_manager().get_frontends().empty())
    {
        dialog.scan_before_showing(*this);
    }
    {
        // A scheduled start while the list is edited would throw the edits
        // away on OK; those that fall due meanwhile start below.
        ScheduledRecordingHold hold(core.get_scheduled_recording_manager());
        const int response = dialog.run();
        dialog.hide();
        if (response == Gtk::RESPONSE_OK)
        {
            if (streams.is_recording())
            {
                core.get_events().post(EventKind::STATE_CHANGED);
                throw Exception(_("Cannot update channels while recording"));
            }
            replace_channels(dialog.get_channels());
            show_last_channel();
        }
    }
    core.check_scheduled_recordings();
    core.get_events().post(EventKind::STATE_CHANGED);
}
