/*
 * Builds the main window from the UI file, ties the menu actions to it and handles view mode,
 * sound, geometry and the pointer. The constructor first loads the menu, then finds the widgets,
 * because the packing and connecting that follow dereference them. The user's choices arrive as
 * action signals, and sound choices go on to the engine only while there is one. Quit and the
 * close button both end in hide(), so on_hide() is where the geometry is saved, the display
 * stopped and, without a status icon, the main loop ended. view_mode and saved_view_mode carry the
 * view into fullscreen and back.
 */
#include "ui/main_window.h"

#include "core/common.h"
#include "core/configuration.h"
#include "core/i18n.h"
#include "core/event_channel.h"
#include "managers/core.h"
#include "playback/engine.h"
#include "ui/epg_event_dialog.h"
#include "ui/epg_event_search_dialog.h"
#include "ui/gtk_epg_widget.h"
#include "ui/on_screen_display.h"
#include "ui/actions.h"
#include "ui/auto_record_dialog.h"
#include "ui/preferences_dialog.h"
#include "ui/auto_record_report.h"
#include "ui/problem_bar.h"
#include "ui/recording_playback.h"
#include "ui/time_shift.h"
#include "ui/time_shift_bar.h"
#include "ui/recordings_window.h"
#include "ui/scheduled_recording_dialog.h"
#include "ui/scheduled_recordings_dialog.h"
#include "ui/widgets.h"

#include <algorithm>
#include <gdk/gdk.h>
#include <gtkmm/aboutdialog.h>
#include <gtkmm/main.h>
#include <gtkmm/radioaction.h>

namespace {

// Elements without a name take the name of their action, and these names form the paths used
// below, such as "/menu_bar/action_audio/action_audio_channels/action_audio_channel_both". Moving
// or renaming an element therefore means changing the lookups in connect_actions() and
// on_audio_channel_changed() too.
const char menu_definition[] =
    "<ui><menubar name='menu_bar'>"
    "<menu action='action_file'><menuitem action='toggle_action_record_current'/><separator/>"
    "<menuitem action='action_quit'/></menu>"
    "<menu action='action_view'><menuitem action='action_change_view_mode'/><separator/>"
    "<menuitem action='action_channel_up'/><menuitem action='action_channel_down'/><separator/>"
    "<menuitem action='action_scheduled_recordings'/><menuitem action='action_recordings'/>"
    "<menuitem action='action_auto_record'/>"
    "<menuitem action='action_epg_event_search'/><menuitem action='action_channels'/>"
    "<menuitem action='action_preferences'/></menu>"
    "<menu action='action_video'><menuitem action='toggle_action_fullscreen'/>"
    "<menu action='action_subtitle_streams'/></menu>"
    "<menu action='action_audio'><menuitem action='toggle_action_mute'/>"
    "<menuitem action='action_increase_volume'/><menuitem action='action_decrease_volume'/>"
    "<menu action='action_audio_streams'/>"
    "<menu action='action_audio_channels'><menuitem action='action_audio_channel_both'/>"
    "<menuitem action='action_audio_channel_left'/><menuitem action='action_audio_channel_right'/></menu></menu>"
    "<menu action='action_help'><menuitem action='action_keyboard_shortcuts'/><menuitem action='action_about'/>"
    "</menu>"
    "</menubar></ui>";

// Colours the normal state only; the other widget states keep the colours of the theme.
void paint_black(Gtk::Widget& widget)
{
    const Gdk::Color black("black");
    widget.modify_fg(Gtk::STATE_NORMAL, black);
    widget.modify_bg(Gtk::STATE_NORMAL, black);
}

}

MainWindow::MainWindow(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core,
                       Actions& actions)
    : Gtk::Window(cobject), builder(builder), core(core), actions(actions), video_area(nullptr),
      event_box_video(nullptr), epg_widget(nullptr), epg_controls(nullptr), menu_bar(nullptr), controls_box(nullptr),
      label_time(nullptr), label_status_text(nullptr), blank_cursor(Gdk::BLANK_CURSOR),
      last_motion_time(time(nullptr)), cursor_visible(true), view_mode(1), saved_view_mode(1), last_update_time(0), status_error_time(0),
      timer_source(0), mute_state(false), channel_number_countdown(0), typed_channel_number(0)
{
    g_debug("MainWindow constructor");
    add_accel_group(actions.ui_manager->get_accel_group());
    // Must come before find_widgets(), which asks the UI manager for "/menu_bar"; that widget
    // exists only once this definition is loaded.
    actions.ui_manager->add_ui_from_string(menu_definition);
    find_widgets();
    label_time->hide();
    // With double buffering GTK would copy its own buffer over the area at each expose and cover a
    // picture drawn there by other means.
    video_area->set_double_buffered(false);
    video_area->signal_expose_event().connect(sigc::mem_fun(*this, &MainWindow::on_video_expose));
    // The false connects the handler ahead of the widget's default one, so it sees the press
    // first.
    event_box_video->signal_button_press_event().connect(sigc::mem_fun(*this, &MainWindow::on_video_button_press),
                                                          false);
    paint_black(*event_box_video);
    paint_black(*video_area);
    require_widget<Gtk::AboutDialog>(builder, "dialog_about").set_version(QUIVA_VERSION);
    set_keep_above(core.get_configuration().get_boolean("keep_above"));

    Gtk::Box& vbox = require_widget<Gtk::VBox>(builder, "vbox_main_window");
    vbox.pack_start(*menu_bar, false, false);
    // pack_start() appends behind the children from the UI file, hence the move to place 0.
    // pack_problem_bar() relies on it when it takes place 1.
    vbox.reorder_child(*menu_bar, 0);
    menu_bar->show_all();
    pack_problem_bar(vbox);
    set_view_mode(1);
    connect_actions();
    connect_signals();
    connect_dialogs();
    connect_guide_dialogs();
    pack_volume_button();
    on_screen_display.reset(new OnScreenDisplay(*video_area));
    epg_widget->signal_current_channel_clicked().connect(
        sigc::mem_fun(*this, &MainWindow::on_current_channel_clicked));
    last_motion_time = time(nullptr);
    // Runs on_timeout() every second with the GDK lock held. It is handed a bare pointer to this
    // window, so the id is kept for the destructor to remove.
    timer_source = gdk_threads_add_timeout(1000, &MainWindow::on_timeout, this);
    g_debug("MainWindow constructed");
}

MainWindow::~MainWindow()
{
    stop_engine();
    if (timer_source != 0)
    {
        g_source_remove(timer_source);
    }
    // Writes nothing if the window is already hidden; on_hide() has saved the geometry by then.
    save_geometry();
    g_debug("MainWindow destroyed");
}

void MainWindow::find_widgets()
{
    video_area = &require_widget<Gtk::DrawingArea>(builder, "drawing_area_video");
    event_box_video = &require_widget<Gtk::EventBox>(builder, "event_box_video");
    epg_widget = &require_derived_widget<GtkEpgWidget>(builder, "scrolled_window_epg", core);
    epg_controls = &require_widget<Gtk::Widget>(builder, "hbox_epg_controls");
    controls_box = &require_widget<Gtk::HBox>(builder, "hbox_controls");
    label_time = &require_widget<Gtk::Label>(builder, "label_time");
    label_status_text = &require_widget<Gtk::Label>(builder, "label_status_text");
    // The menu bar comes from menu_definition through the UI manager, not from the UI file, so it
    // has no parent until the constructor packs it.
    menu_bar = actions.ui_manager->get_widget("/menu_bar");
}

void MainWindow::pack_volume_button()
{
    // Set before the signal is connected, so the starting value does not run on_volume_changed().
    volume_button.set_value(1.0);
    volume_button.signal_value_changed().connect(sigc::mem_fun(*this, &MainWindow::on_volume_changed));
    controls_box->pack_start(volume_button, false, false, 0);
    controls_box->reorder_child(volume_button, 1);
    volume_button.show();
}

// Under the menu bar and over the picture: the one place no view mode hides.
void MainWindow::pack_problem_bar(Gtk::Box& vbox)
{
    problem_bar.reset(new ProblemBar(core.get_problems()));
    vbox.pack_start(*problem_bar, false, false);
    vbox.reorder_child(*problem_bar, 1);
    // The status icon's tooltip forgets them too.
    problem_bar->signal_read().connect([this]() { core.get_events().post(EventKind::STATE_CHANGED); });
    problem_bar->update();
}

void MainWindow::connect_actions()
{
    actions.toggle_action_fullscreen->signal_toggled().connect(
        sigc::mem_fun(*this, &MainWindow::on_fullscreen_toggled));
    actions.toggle_action_mute->signal_toggled().connect(
        [this]() { set_mute_state(actions.toggle_action_mute->get_active()); });
    actions.toggle_action_visibility->signal_activate().connect(
        sigc::mem_fun(*this, &MainWindow::on_visibility_toggled));
    actions.action_change_view_mode->signal_activate().connect(sigc::mem_fun(*this, &MainWindow::on_change_view_mode));
    // The button clamps its value to its range of 0 to 1: a step up from 0.95 ends at 1.0. The
    // engine hears of it through on_volume_changed(), as with a change made by mouse.
    actions.action_increase_volume->signal_activate().connect(
        [this]() { volume_button.set_value(volume_button.get_value() + 0.1); });
    actions.action_decrease_volume->signal_activate().connect(
        [this]() { volume_button.set_value(volume_button.get_value() - 0.1); });
    actions.action_present->signal_activate().connect([this]() { present(); });
    // Hiding is all that is done here; on_hide() does the saving and stopping.
    actions.action_quit->signal_activate().connect([this]() { hide(); });
    actions.action_about->signal_activate().connect(sigc::mem_fun(*this, &MainWindow::on_about));
    connect_key_actions();
    connect_channels_action();
    Glib::RefPtr<Gtk::Action> both = actions.ui_manager->get_action("/menu_bar/action_audio/action_audio_channels/"
                                                            "action_audio_channel_both");
    Glib::RefPtr<Gtk::RadioAction> radio = Glib::RefPtr<Gtk::RadioAction>::cast_dynamic(both);
    // GTK emits this signal on every member of a radio group when the choice changes, so
    // connecting to one member covers all three.
    radio->signal_changed().connect(
        [this](const Glib::RefPtr<Gtk::RadioAction>&) { on_audio_channel_changed(); });
}

void MainWindow::connect_signals()
{
    // The window is a sigc::trackable, so this connection ends by itself when the window is
    // destroyed.
    core.get_events().signal_event().connect(sigc::mem_fun(*this, &MainWindow::on_event));
}

// Any mode other than 1 hides all four parts, and the number is stored as given.
void MainWindow::set_view_mode(int mode)
{
    const bool normal = mode == 1;
    menu_bar->set_visible(normal);
    epg_widget->set_visible(normal);
    controls_box->set_visible(normal);
    epg_controls->set_visible(normal);
    view_mode = mode;
}

void MainWindow::on_change_view_mode()
{
    set_view_mode(view_mode == 1 ? 0 : 1);
    core.get_events().post(EventKind::STATE_CHANGED);
}

void MainWindow::on_fullscreen_toggled()
{
    if (actions.toggle_action_fullscreen->get_active())
    {
        // Saved before set_view_mode(0) overwrites view_mode. From mode 1 this gives saved 1 and
        // current 0, and leaving fullscreen restores 1. A right click on the picture during
        // fullscreen changes view_mode alone, so it has no effect on what is restored.
        saved_view_mode = view_mode;
        set_view_mode(0);
        label_time->show();
        fullscreen();
    }
    else
    {
        unfullscreen();
        label_time->hide();
        set_view_mode(saved_view_mode);
    }
}

void MainWindow::on_visibility_toggled()
{
    // A minimised window still counts as visible here, so it is hidden rather than raised.
    if (get_visible())
    {
        hide();
    }
    else
    {
        show();
    }
}

// The state and the icon change even without an engine. A direct call does not alter whether the
// toggle action is active; only its icon follows.
void MainWindow::set_mute_state(bool mute)
{
    mute_state = mute;
    actions.toggle_action_mute->property_icon_name() = mute ? "audio-volume-muted" : "audio-volume-high";
    if (engine)
    {
        engine->set_mute_state(mute);
    }
}

void MainWindow::on_volume_changed(double value)
{
    if (engine)
    {
        engine->set_volume(static_cast<float>(value));
    }
}

void MainWindow::on_audio_channel_changed()
{
    Glib::RefPtr<Gtk::RadioAction> radio = Glib::RefPtr<Gtk::RadioAction>::cast_dynamic(
        actions.ui_manager->get_action("/menu_bar/action_audio/action_audio_channels/action_audio_channel_both"));
    const char* names[] = {"action_audio_channel_both", "action_audio_channel_left", "action_audio_channel_right"};
    // The index in names is the mode sent to the engine. With the right channel chosen, 0 and 1
    // are found inactive and only 2 is sent.
    for (int mode = 0; mode < 3; mode++)
    {
        Glib::RefPtr<Gtk::ToggleAction> action = Glib::RefPtr<Gtk::ToggleAction>::cast_dynamic(
            actions.ui_manager->get_action(Glib::ustring("/menu_bar/action_audio/action_audio_channels/") +
                                           names[mode]));
        if (action && action->get_active() && engine)
        {
            engine->set_dual_language_state(mode);
        }
    }
}

void MainWindow::on_about()
{
    Gtk::AboutDialog& dialog = require_widget<Gtk::AboutDialog>(builder, "dialog_about");
    dialog.set_transient_for(*this);
    dialog.run();
    // The dialog is hidden, not destroyed, so the next call finds it in the builder again.
    dialog.hide();
}

bool MainWindow::on_video_button_press(GdkEventButton* event)
{
    // GDK reports a double click as two plain presses followed by GDK_2BUTTON_PRESS. Testing the
    // type keeps a single left click from toggling fullscreen, and makes a right double click
    // switch the view twice, back to where it was.
    if (event->button == 1 && event->type == GDK_2BUTTON_PRESS)
    {
        actions.toggle_action_fullscreen->activate();
    }
    else if (event->button == 3 && event->type == GDK_BUTTON_PRESS)
    {
        on_change_view_mode();
    }
    return false;
}

void MainWindow::on_show()
{
    Configuration& configuration = core.get_configuration();
    // A stored geometry beyond the screen (a hand edit, a screen since
    // replaced) would put the window where nobody can see it.
    const Glib::RefPtr<Gdk::Screen> screen = get_screen();
    const int width = std::min(configuration.get_int("width"), screen->get_width());
    const int height = std::min(configuration.get_int("height"), screen->get_height());
    // On a screen 1920 wide, a stored width of 800 with x 1800 gives min(1800, 1120) = 1120, so
    // the right edge just fits. A width of 2560 is cut to 1920 and x becomes 0, and a negative x
    // becomes 0 as well.
    const int x = std::max(0, std::min(configuration.get_int("x"), screen->get_width() - width));
    const int y = std::max(0, std::min(configuration.get_int("y"), screen->get_height() - height));
    // A stored size of zero or less is not usable, so then neither position nor size is touched.
    if (width > 0 && height > 0)
    {
        g_debug("Setting geometry (%d, %d, %d, %d)", x, y, width, height);
        move(x, y);
        set_default_size(width, height);
    }
    Gtk::Window::on_show();
    // Draws the pending parts of the window now, before the channel is started below.
    gdk_window_process_all_updates();
    if (configuration.get_boolean("keep_above"))
    {
        set_keep_above(true);
    }
    event_box_video->resize_children();
    try
    {
        show_last_channel();
    }
    catch (...)
    {
        // A channel that cannot be shown is reported as an event, and the window stays open.
        core.get_events().post_current_error();
    }
}

void MainWindow::on_hide()
{
    // Has to precede the base class handler, which clears the visible flag that save_geometry()
    // tests.
    save_geometry();
    Gtk::Window::on_hide();
    on_stop_display();
    // With a status icon the main loop goes on while the window is hidden, and on_show() brings
    // the last channel back.
    if (!core.get_configuration().get_boolean("display_status_icon"))
    {
        Gtk::Main::quit();
    }
}

bool MainWindow::on_delete_event(GdkEventAny* /*event*/)
{
    hide();
    // Returning true keeps GTK from destroying the window after the close button, so it can be
    // shown again.
    return true;
}

void MainWindow::save_geometry()
{
    // A window not yet realised has no GDK window, and its position and size would overwrite the
    // stored ones with meaningless values.
    if (!get_visible() || !get_window())
    {
        return;
    }
    int x = 0, y = 0, width = 0, height = 0;
    get_position(x, y);
    get_size(width, height);
    Configuration& configuration = core.get_configuration();
    configuration.set_int("x", x);
    configuration.set_int("y", y);
    configuration.set_int("width", width);
    configuration.set_int("height", height);
    g_debug("Saved geometry (%d, %d, %d, %d)", x, y, width, height);
}

bool MainWindow::on_motion_notify_event(GdkEventMotion* /*event*/)
{
    last_motion_time = time(nullptr);
    if (!cursor_visible && event_box_video->get_window())
    {
        // Without an argument this drops the area's own cursor, so the inherited pointer appears.
        // cursor_visible limits the call to the first motion after hiding.
        event_box_video->get_window()->set_cursor();
        cursor_visible = true;
    }
    // Shows both in the picture-only view as well, without changing view_mode.
    controls_box->show();
    menu_bar->show();
    return true;
}
