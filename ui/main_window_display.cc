#include "ui/main_window.h"

#include "core/common.h"
#include "core/configuration.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "core/event_channel.h"
#include "managers/core.h"
#include "playback/engine.h"
#include "ui/time_shift.h"
#include "playback/player_codecs.h"
#include "ui/actions.h"
#include "ui/gdk_lock.h"
#include "ui/gtk_epg_widget.h"
#include "ui/problem_bar.h"

#include <gdk/gdk.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/radiomenuitem.h>

namespace {

const char audio_menu_path[] = "/menu_bar/action_audio/action_audio_streams";
const char subtitle_menu_path[] = "/menu_bar/action_video/action_subtitle_streams";
const char audio_channel_both_path[] = "/menu_bar/action_audio/action_audio_channels/action_audio_channel_both";
// How long an error stays in the status line before updates take it back.
const time_t error_hold_seconds = 10;

Gtk::Menu* get_submenu(const Actions& actions, const char* path)
{
    Gtk::MenuItem* item = dynamic_cast<Gtk::MenuItem*>(actions.ui_manager->get_widget(path));
    if (item == nullptr)
    {
        return nullptr;
    }
    if (item->get_submenu() == nullptr)
    {
        item->set_submenu(*Gtk::manage(new Gtk::Menu()));
    }
    return item->get_submenu();
}

void clear_menu(Gtk::Menu* menu)
{
    if (menu == nullptr)
    {
        return;
    }
    for (Gtk::Widget* child : menu->get_children())
    {
        // Deleted in place: a removed item would leave part of itself behind.
        delete child;
    }
}

Glib::ustring get_audio_label(size_t index, const AudioStream& stream)
{
    return Glib::ustring::compose("%1: %2", index, stream.language) + stream.get_codec_mark();
}

}

void MainWindow::show_last_channel()
{
    ChannelManager& channels = core.get_channel_manager();
    if (channels.get_channels().empty())
    {
        g_debug("No channels, nothing to play");
        return;
    }
    guint channel_id = core.get_configuration().get_int("last_channel");
    if (channels.find_channel(channel_id) != nullptr)
    {
        g_debug("Last channel '%d' found", channel_id);
    }
    else
    {
        g_debug("Last channel '%d' not found", channel_id);
        channel_id = channels.get_channels().front().channel_id;
    }
    if (!core.get_device_manager().get_frontends().empty())
    {
        on_start_display(channel_id);
    }
}

// The tuner is set up on its own thread; the player starts when it says the
// stream is ready.
void MainWindow::on_start_display(guint channel_id)
{
    Channel& channel = core.get_channel_manager().get_channel_by_id(channel_id);
    core.get_stream_manager().start_display(channel);
    status_error_time = 0;
    stop_engine();
    clear_picture();
    core.get_events().post(EventKind::STATE_CHANGED);
}

// The channel is remembered only once it shows, so a failing channel is not
// tried again at every start. News of a display that another request has
// replaced meanwhile is passed over.
void MainWindow::on_display_started(guint channel_id)
{
    StreamManager& streams = core.get_stream_manager();
    if (!streams.has_display_stream())
    {
        return;
    }
    ChannelStream& stream = streams.get_display_stream();
    if (!stream.is_ready() || stream.get_channel().channel_id != channel_id)
    {
        return;
    }
    core.get_configuration().set_int("last_channel", channel_id);
    stop_engine();
    if (get_visible())
    {
        play(stream.get_filename());
    }
    on_update();
    show_channel_info();
}

void MainWindow::on_stop_display()
{
    core.get_stream_manager().stop_display();
    stop_engine();
    clear_picture();
    core.get_events().post(EventKind::STATE_CHANGED);
}

// Glib runs the event channel's dispatcher outside the GTK lock.
void MainWindow::on_event(const CoreEvent& event)
{
    GdkLock gdk_lock;
    try
    {
        switch (event.kind)
        {
        case EventKind::DISPLAY_REQUESTED:
            on_start_display(event.channel_id);
            break;
        case EventKind::DISPLAY_STOP_REQUESTED:
            on_stop_display();
            break;
        case EventKind::DISPLAY_STARTED:
            on_display_started(event.channel_id);
            break;
        case EventKind::STATE_CHANGED:
        case EventKind::GUIDE_LOADED:
        case EventKind::RECORDING_STARTED:
        case EventKind::RECORDING_ENDED:
        // The title and the status line name the programme on now too.
        case EventKind::GUIDE_UPDATED:
            on_update();
            break;
        case EventKind::RECORDING_FAILED:
            // The window hears this before the frontend thread removes the
            // failed stream: the title and the icon follow with the next news.
            core.get_events().post(EventKind::STATE_CHANGED);
            break;
        case EventKind::ERROR:
            if (!event.lasting)
            {
                on_error(event.text);
            }
            break;
        case EventKind::DISPLAY_FAILED:
            on_error(event.text);
            break;
        case EventKind::AUTO_RECORD_DONE:
            on_auto_record_done(event);
            break;
        default:
            break;
        }
        // The log has taken the event in before this handler runs.
        if (ProblemLog::is_lasting(event) || event.kind == EventKind::TUNER_REGAINED)
        {
            problem_bar->update();
        }
    }
    catch (const Glib::Exception& exception)
    {
        on_error(exception.what());
    }
}

void MainWindow::on_update()
{
    StreamManager& streams = core.get_stream_manager();
    if (streams.has_display_stream())
    {
        const Glib::ustring text = strip_controls(streams.get_display_channel().get_text()) +
                                   (time_shift ? time_shift->get_state_text() : Glib::ustring());
        set_title("Quiva - " + text);
        if (time(nullptr) - status_error_time >= error_hold_seconds)
        {
            label_status_text->set_text(text);
            label_status_text->set_tooltip_text(text);
        }
    }
    else
    {
        set_title(Glib::ustring("Quiva - ") + _("Digital television"));
    }
    refresh_channel_info();
    epg_widget->update();
}

void MainWindow::on_error(const Glib::ustring& message)
{
    set_status_text(message);
    status_error_time = time(nullptr);
}

void MainWindow::on_note(const Glib::ustring& message)
{
    if (time(nullptr) - status_error_time >= error_hold_seconds)
    {
        on_error(message);
    }
}

void MainWindow::set_status_text(const Glib::ustring& text)
{
    label_status_text->set_text(text);
    label_status_text->set_tooltip_text(text);
}

void MainWindow::start_engine()
{
    if (engine)
    {
        throw Exception(_("Failed to start engine: Engine has already been started"));
    }
    g_debug("Creating engine");
    engine.reset(new Engine(*video_area, core.get_configuration(), core.get_options().no_screensaver_inhibit,
                            &audio_driver_memory));
    engine->set_mute_state(mute_state);
    engine->set_volume(static_cast<float>(volume_button.get_value()));
    g_debug("Engine created");
}

void MainWindow::stop_engine()
{
    g_debug("Stopping engine");
    if (engine)
    {
        if (engine->get_process_id() != -1)
        {
            engine->stop(player_stops);
        }
        engine.reset();
    }
    g_debug("Engine stopped");
}

void MainWindow::play(const Glib::ustring& fifo_path)
{
    if (!engine)
    {
        start_engine();
    }
    fill_stream_menus();
    const Glib::ustring undecodable = get_undecodable_text(core.get_stream_manager().get_display_stream().get_mpeg_stream());
    if (!undecodable.empty())
    {
        on_error(undecodable);
    }
    // A new player plays both channels of a dual-mono track; the menu says so.
    Glib::RefPtr<Gtk::ToggleAction> both =
        Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(actions.ui_manager->get_action(audio_channel_both_path));
    if (both)
    {
        both->set_active(true);
    }
    engine->play(fifo_path);
}

void MainWindow::fill_stream_menus()
{
    Gtk::Menu* audio_menu = get_submenu(actions, audio_menu_path);
    Gtk::Menu* subtitle_menu = get_submenu(actions, subtitle_menu_path);
    clear_menu(audio_menu);
    clear_menu(subtitle_menu);
    const MpegStream& stream = core.get_stream_manager().get_display_stream().get_mpeg_stream();

    const std::vector<AudioStream>& audio_streams = stream.get_audio_streams();
    g_debug("Audio streams: %zu", audio_streams.size());
    Gtk::RadioMenuItem::Group audio_group;
    for (size_t i = 0; i < audio_streams.size(); i++)
    {
        Gtk::RadioMenuItem* item = new Gtk::RadioMenuItem(audio_group, get_audio_label(i, audio_streams[i]));
        item->show();
        audio_menu->append(*item);
        item->signal_activate().connect(
            sigc::bind(sigc::mem_fun(*this, &MainWindow::on_menu_item_audio_stream_activate), int(i)));
    }

    Gtk::RadioMenuItem::Group subtitle_group;
    Gtk::RadioMenuItem* none = new Gtk::RadioMenuItem(subtitle_group, _("None"));
    none->show();
    subtitle_menu->append(*none);
    none->signal_activate().connect(
        sigc::bind(sigc::mem_fun(*this, &MainWindow::on_menu_item_subtitle_stream_activate), -1));
    const std::vector<SubtitleStream>& subtitle_streams = stream.get_subtitle_streams();
    g_debug("Subtitle streams: %zu", subtitle_streams.size());
    for (size_t i = 0; i < subtitle_streams.size(); i++)
    {
        Gtk::RadioMenuItem* item = new Gtk::RadioMenuItem(
            subtitle_group, Glib::ustring::compose("%1: %2", i, subtitle_streams[i].language));
        item->show();
        subtitle_menu->append(*item);
        item->signal_activate().connect(
            sigc::bind(sigc::mem_fun(*this, &MainWindow::on_menu_item_subtitle_stream_activate), int(i)));
    }
}

void MainWindow::on_menu_item_audio_stream_activate(int index)
{
    g_debug("MainWindow::on_menu_item_audio_stream_activate(%d)", index);
    if (engine)
    {
        engine->set_audio_stream(index);
    }
}

void MainWindow::on_menu_item_subtitle_stream_activate(int index)
{
    g_debug("MainWindow::on_menu_item_subtitle_stream_activate(%d)", index);
    if (engine)
    {
        engine->set_subtitle_stream(index);
    }
}

int MainWindow::on_timeout(void* data)
{
    MainWindow& window = *static_cast<MainWindow*>(data);
    try
    {
        window.on_timer();
    }
    catch (const Glib::Exception& exception)
    {
        window.on_error(exception.what());
    }
    catch (...)
    {
        window.on_error(_("An unhandled error occurred"));
    }
    return TRUE;
}

void MainWindow::on_timer()
{
    label_time->set_text(get_local_time_text("%H:%M"));
    finish_channel_number();
    hide_pointer_when_idle();
    const time_t now = time(nullptr);
    // The guide's own news redraws it as it fills; this keeps the times moving.
    if (now - last_update_time > 60)
    {
        last_update_time = now;
        core.get_events().post(EventKind::STATE_CHANGED);
    }
    if (time_shift)
    {
        time_shift->check_player();
    }
    if (engine && !engine->is_running())
    {
        const Glib::ustring reason = engine->get_end_reason();
        stop_engine();
        clear_picture();
        set_status_text(reason.empty() ? Glib::ustring(_("The player has stopped"))
                                       : Glib::ustring::compose(_("The player has stopped: %1"), reason));
        status_error_time = now;
    }
}

// The number is checked before the display stops, so a wrong number leaves
// the picture as it was.
void MainWindow::finish_channel_number()
{
    if (channel_number_countdown > 1)
    {
        channel_number_countdown--;
        return;
    }
    if (channel_number_countdown != 1)
    {
        return;
    }
    const int number = typed_channel_number;
    channel_number_countdown = 0;
    typed_channel_number = 0;
    if (number < 1)
    {
        throw Exception(_("Invalid channel index"));
    }
    const guint channel_id = core.get_channel_manager().get_channel_by_index(number - 1).channel_id;
    on_stop_display();
    on_start_display(channel_id);
}

void MainWindow::hide_pointer_when_idle()
{
    if (time(nullptr) - last_motion_time > 3 && cursor_visible && event_box_video->get_window())
    {
        event_box_video->get_window()->set_cursor(blank_cursor);
        cursor_visible = false;
        if (view_mode == 0)
        {
            controls_box->hide();
            menu_bar->hide();
        }
    }
}
