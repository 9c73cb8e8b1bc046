#include "ui/main_window.h"

#include "core/common.h"
#include "core/i18n.h"
#include "managers/core.h"
#include "managers/channel_manager.h"
#include "playback/engine.h"
#include "streaming/stream_manager.h"
#include "ui/channel_info.h"
#include "ui/no_picture_view.h"
#include "ui/on_screen_display.h"

#include <algorithm>

namespace {

ChannelInfo describe_display_channel(Core& core)
{
    StreamManager& streams = core.get_stream_manager();
    const Channel& channel = streams.get_display_channel();
    const ChannelList& channels = core.get_channel_manager().get_channels();
    const ChannelList::const_iterator found =
        std::find_if(channels.begin(), channels.end(),
                     [&](const Channel& listed) { return listed.channel_id == channel.channel_id; });
    const unsigned int number = static_cast<unsigned int>(found - channels.begin()) + 1;
    return describe_channel(channel, number, streams.is_recording(channel), get_utc_time());
}

}

void MainWindow::show_channel_info()
{
    if (get_visible() && core.get_stream_manager().has_display_stream())
    {
        on_screen_display->show_info(describe_display_channel(core));
    }
}

// A recording started or the guide moved on while the display shows.
void MainWindow::refresh_channel_info()
{
    if (!on_screen_display->get_visible())
    {
        return;
    }
    if (core.get_stream_manager().has_display_stream())
    {
        on_screen_display->update_info(describe_display_channel(core));
    }
    else
    {
        on_screen_display->dismiss();
    }
}

void MainWindow::clear_picture()
{
    Glib::RefPtr<Gdk::Window> window = video_area->get_window();
    if (window)
    {
        window->clear();
        video_area->queue_draw();
    }
}

// The player draws every picture it has; what it has none for, the window
// draws: nothing shown, a channel still tuning (its name alone: no player
// has started yet), a channel without video, a player that has stopped.
bool MainWindow::on_video_expose(GdkEventExpose* /*event*/)
{
    StreamManager& streams = core.get_stream_manager();
    if (!streams.has_display_stream())
    {
        paint_no_picture(*video_area, Glib::ustring(), Glib::ustring());
        return false;
    }
    ChannelStream& stream = streams.get_display_stream();
    const bool radio = stream.get_mpeg_stream().get_video_streams().empty();
    if (engine && !radio)
    {
        return false;
    }
    const Glib::ustring name = strip_controls(streams.get_display_channel().name);
    Glib::ustring note;
    if (engine)
    {
        note = _("Radio");
    }
    else if (stream.is_ready())
    {
        note = _("The player has stopped");
    }
    paint_no_picture(*video_area, name, note);
    return false;
}

// Choosing the channel already shown starts its player again if it died,
// and says what is on either way.
void MainWindow::on_current_channel_clicked(guint channel_id)
{
    if (!engine || !engine->is_running())
    {
        core.get_events().post(EventKind::DISPLAY_REQUESTED, channel_id);
        return;
    }
    show_channel_info();
}
