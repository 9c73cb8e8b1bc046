#include "ui/main_window.h"

#include "core/event_channel.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "managers/core.h"
#include "managers/scheduled_recording_streams.h"
#include "ui/actions.h"
#include "ui/channels_dialog.h"
#include "ui/widgets.h"

#include <memory>

// The list is replaced once the frontend threads, which refer into it, have
// ended; the window goes on meanwhile. The streams start again whatever
// happens, so that live TV and the recordings come back, and the scheduled
// starts held until then follow.
void MainWindow::replace_channels(ChannelList&& channels)
{
    on_stop_display();
    std::shared_ptr<const ChannelList> list = std::make_shared<const ChannelList>(std::move(channels));
    // One hold however often what follows is copied.
    std::shared_ptr<std::unique_ptr<ScheduledRecordingHold>> hold =
        std::make_shared<std::unique_ptr<ScheduledRecordingHold>>(new ScheduledRecordingHold(core.get_scheduled_recording_manager()));
    core.get_stream_manager().stop([this, list, hold]() {
        EventChannel& events = core.get_events();
        bool replaced = false;
        try
        {
            core.get_channel_manager().set_channels(*list, core.get_connection());
            replaced = true;
        }
        catch (...)
        {
            events.post_current_error();
        }
        try
        {
            core.get_stream_manager().start();
            // Their rows went with the channels; requests must not trip over them.
            for (const ScheduledRecording& recording :
                 replaced ? core.get_scheduled_recording_manager().remove_recordings_without_channel()
                          : ScheduledRecordingList())
            {
                g_message("Scheduled recording '%s' removed with its channel", recording.description.c_str());
            }
            if (replaced)
            {
                show_last_channel();
            }
            hold->reset();
            core.check_scheduled_recordings();
        }
        catch (...)
        {
            events.post_current_error();
        }
        hold->reset();
        events.post(EventKind::STATE_CHANGED);
    });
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
            // What is held comes after the list is in.
            replace_channels(dialog.get_channels());
            return;
        }
    }
    core.check_scheduled_recordings();
    core.get_events().post(EventKind::STATE_CHANGED);
}
