#ifndef QUIVA_UI_APPLICATION_H
#define QUIVA_UI_APPLICATION_H

#include <glibmm/refptr.h>
#include <glibmm/ustring.h>
#include <gtkmm/builder.h>
#include <memory>
#include <mutex>
#include <sigc++/sigc++.h>

class Channel;
class Core;
class MainWindow;
class MinuteTasks;
class StatusIcon;

// The windows of a core: loads the windows and shared actions, starts the
// core, runs the GTK main loop and does the once-a-minute housekeeping.
// GTK main thread only; worker threads never call it. The core outlives it
// and does the final save once its threads are joined.
class Application : public sigc::trackable
{
public:
    // The UI file's load error.
    explicit Application(Core& core);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Takes the GDK lock and returns when the main loop ends. Exception
    // "Failed to initialise database" when the user keeps an old database.
    void run();

    const Glib::RefPtr<Gtk::Builder>& get_builder() const { return builder; }
    MainWindow* get_main_window() const { return main_window; }
    Core& get_core() const { return core; }

    // The manual recording of the stream manager, then STATE_CHANGED.
    void start_recording(Channel& channel);
    void stop_recording(const Channel& channel);
    // Starts the due scheduled recordings and stops the ones no longer due.
    void check_scheduled_recordings();
    // Schedules every guide event whose title holds one of the configured
    // auto-record titles and that is not scheduled yet.
    void check_auto_record();

    static void make_directory_with_parents(const Glib::ustring& path);
    // Makes ~/.quiva and ~/.local/share/quiva and returns the database file's
    // path there. Exception "The SQLite version is not thread-safe".
    static Glib::ustring prepare_folders();

private:
    void create_actions();
    void start_managers();
    void on_record_toggled();
    void set_record_toggle(bool active);
    static int on_record_toggle_idle(void* data);
    static int on_timeout(void* data);
    void do_minute_work();

    Core& core;
    Glib::RefPtr<Gtk::Builder> builder;
    std::unique_ptr<StatusIcon> status_icon;
    MainWindow* main_window;
    std::recursive_mutex lock;
    unsigned int timeout_source;
    int last_seconds;
    sigc::connection record_toggle_connection;
    // The state the toggle is to show once the handler's own emission is over.
    bool in_record_toggle;
    int pending_record_toggle;
    sigc::connection record_state_connection;
    sigc::connection quit_connection;
    std::unique_ptr<MinuteTasks> minute_tasks;
};

#endif
