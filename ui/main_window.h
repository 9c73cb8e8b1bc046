#ifndef QUIVA_UI_MAIN_WINDOW_H
#define QUIVA_UI_MAIN_WINDOW_H

#include "playback/audio_driver_memory.h"
#include "playback/player_stops.h"

#include <ctime>
#include <gdkmm/cursor.h>
#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/dialog.h>
#include <gtkmm/builder.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/volumebutton.h>
#include <gtkmm/window.h>
#include <memory>
#include <vector>

class Actions;
class AutoRecordDialog;
class AutoRecordReport;
class Channel;
class Core;
class Engine;
struct CoreEvent;
class EpgEventDialog;
class EpgEventSearchDialog;
class GtkEpgWidget;
class OnScreenDisplay;
class PreferencesDialog;
class ProblemBar;
class RecordingPlayback;
class TimeShift;
class TimeShiftBar;
class RecordingsWindow;
class ScheduledRecordingDialog;
class ScheduledRecordingsDialog;

// The program's one top-level window: the picture, the guide, the menus, the
// controls row with the volume button, the clock and the status line. Turns
// the user's choices into stream manager requests, owns the Engine that runs
// the player, and follows the core's news. Obtained from the UI file as the
// derived widget "window_main"; GTK main thread only.
class MainWindow : public Gtk::Window
{
public:
    // The actions outlive the window.
    MainWindow(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core, Actions& actions);
    ~MainWindow() override;

    // Starts the player on the display pipe; Exception "Failed to get
    // display stream" when nothing is displayed.
    void play(const Glib::ustring& fifo_path);
    void start_engine();
    void stop_engine();
    // The status label and its tooltip; plain text, never markup.
    void set_status_text(const Glib::ustring& text);
    // 1 the normal view, 0 the picture alone.
    void set_view_mode(int mode);
    void save_geometry();
    void show_last_channel();
    // The channels dialog, then the new list to the channel manager on OK.
    void edit_channels();
    void set_mute_state(bool mute);
    // Stops what plays and plays a recording from start_ms on.
    void play_recording(const std::string& path, int start_ms);
    // The displayed channel's number, name, programmes and recording mark
    // over the picture for a few seconds; nothing while nothing is shown.
    void show_channel_info();

    Engine* get_engine() const { return engine.get(); }
    int get_view_mode() const { return view_mode; }
    GtkEpgWidget& get_epg_widget() const { return *epg_widget; }
    EpgEventDialog& get_epg_event_dialog() const { return *epg_event_dialog; }
    AutoRecordDialog& get_auto_record_dialog() const { return *auto_record_dialog; }
    ProblemBar& get_problem_bar() const { return *problem_bar; }

private:
    void find_widgets();
    void connect_actions();
    void connect_signals();
    void connect_guide_dialogs();
    void on_epg_event_search();
    void connect_dialogs();
    void on_scheduled_recordings();
    void on_preferences();
    void on_auto_record();
    void connect_recordings();
    void pack_volume_button();
    void pack_problem_bar(Gtk::Box& vbox);

    void on_show() override;
    void on_hide() override;
    bool on_motion_notify_event(GdkEventMotion* event) override;
    bool on_delete_event(GdkEventAny* event) override;
    bool on_key_press_event(GdkEventKey* event) override;

    void on_event(const CoreEvent& event);
    void on_start_display(guint channel_id);
    void on_display_started(guint channel_id);
    void on_stop_display();
    void on_update();
    // Said like an error, unless one is still being shown.
    void on_note(const Glib::ustring& message);
    void on_error(const Glib::ustring& message);
    void on_auto_record_done(const CoreEvent& event);
    void on_fullscreen_toggled();
    void on_change_view_mode();
    void on_visibility_toggled();
    void on_audio_channel_changed();
    void on_volume_changed(double value);
    void on_about();
    bool on_video_button_press(GdkEventButton* event);
    bool on_video_expose(GdkEventExpose* event);
    void on_menu_item_audio_stream_activate(int index);
    void on_menu_item_subtitle_stream_activate(int index);
    void fill_stream_menus();
    void connect_channels_action();
    void replace_channels(std::vector<Channel>&& channels);

    static int on_timeout(void* data);
    void on_timer();
    void finish_channel_number();
    void hide_pointer_when_idle();
    bool is_editing_text();
    void connect_key_actions();
    // Shows the channel step places after the one shown (1 next, -1 previous).
    void step_channel(int step);
    bool on_keypad_key(guint keyval);
    void refresh_channel_info();
    // Black, or the no-picture view, at once: no frame of the channel before
    // stays while the next player starts or after a player died.
    void clear_picture();
    void on_current_channel_clicked(guint channel_id);

    Glib::RefPtr<Gtk::Builder> builder;
    Core& core;
    Actions& actions;
    Gtk::DrawingArea* video_area;
    Gtk::EventBox* event_box_video;
    GtkEpgWidget* epg_widget;
    Gtk::Widget* epg_controls;
    Gtk::Widget* menu_bar;
    Gtk::HBox* controls_box;
    Gtk::Label* label_time;
    Gtk::Label* label_status_text;
    Gtk::VolumeButton volume_button;
    Gdk::Cursor blank_cursor;
    time_t last_motion_time;
    bool cursor_visible;
    int view_mode;
    int saved_view_mode;
    time_t last_update_time;
    time_t status_error_time;
    unsigned int timer_source;
    // Players on their way out; made before the engine, so it ends after it.
    PlayerStops player_stops;
    // What "auto" opened, for every engine of this run.
    AudioDriverMemory audio_driver_memory;
    std::unique_ptr<Engine> engine;
    // Top-level windows from the UI file are ours to delete.
    std::unique_ptr<EpgEventDialog> epg_event_dialog;
    std::unique_ptr<EpgEventSearchDialog> epg_event_search_dialog;
    std::unique_ptr<ScheduledRecordingDialog> scheduled_recording_dialog;
    std::unique_ptr<ScheduledRecordingsDialog> scheduled_recordings_dialog;
    std::unique_ptr<PreferencesDialog> preferences_dialog;
    std::unique_ptr<AutoRecordDialog> auto_record_dialog;
    // Made when the first report comes.
    std::unique_ptr<AutoRecordReport> auto_record_report;
    std::unique_ptr<Gtk::Dialog> channels_dialog;
    std::unique_ptr<RecordingsWindow> recordings_window;
    std::unique_ptr<RecordingPlayback> recording_playback;
    std::unique_ptr<TimeShiftBar> time_shift_bar;
    std::unique_ptr<TimeShift> time_shift;
    std::unique_ptr<OnScreenDisplay> on_screen_display;
    std::unique_ptr<ProblemBar> problem_bar;
    bool mute_state;
    unsigned int channel_number_countdown;
    int typed_channel_number;
};

#endif
