#include "ui/main_window.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "core/signals.h"
#include "dvb/device_manager.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "ui/scheduled_recordings.h"
#include "streaming/stream_manager.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/channels_dialog.h"
#include "ui/widgets.h"

namespace {

// The streams are stopped while the list is replaced, and started again
// whatever happens, so that live TV and the recordings come back.
void replace_channels(const ChannelList& channels)
{
    StreamManager& streams = get_stream_manager();
    signal_stop_display();
    streams.stop();
    try
    {
        get_channel_manager().set_channels(channels, get_application().get_connection());
    }
    catch (...)
    {
        streams.start();
        throw;
    }
    streams.start();
    // Their rows went with the channels; requests must not trip over them.
    for (const ScheduledRecording& recording :
         get_scheduled_recording_manager().remove_recordings_without_channel())
    {
        g_message("Scheduled recording '%s' removed with its channel", recording.description.c_str());
    }
}

}

void MainWindow::connect_channels_action()
{
    action_channels->signal_activate().connect([this]() {
        try
        {
            edit_channels();
        }
        catch (...)
        {
            ::on_error();
        }
    });
    action_channels->set_sensitive(true);
}

void MainWindow::edit_channels()
{
    StreamManager& streams = get_stream_manager();
    if (streams.is_recording())
    {
        throw Exception(_("Please stop all recordings before editing channels"));
    }
    if (!channels_dialog)
    {
        channels_dialog.reset(&require_derived_widget<ChannelsDialog>(builder, "dialog_channels"));
    }
    ChannelsDialog& dialog = static_cast<ChannelsDialog&>(*channels_dialog);
    dialog.set_transient_for(*this);
    if (get_channel_manager().get_channels().empty() && !get_device_manager().get_frontends().empty())
    {
        dialog.scan_before_showing(*this);
    }
    const int response = dialog.run();
    dialog.hide();
    if (response == Gtk::RESPONSE_OK)
    {
        if (streams.is_recording())
        {
            signal_update();
            throw Exception(_("Cannot update channels while recording"));
        }
        replace_channels(dialog.get_channels());
        show_last_channel();
    }
    signal_update();
}
