#ifndef QUIVA_UI_APPLICATION_H
#define QUIVA_UI_APPLICATION_H

#include "data/connection.h"
#include "data/schema.h"
#include "managers/auto_record.h"

#include <glibmm/refptr.h>
#include <glibmm/ustring.h>
#include <gtkmm/builder.h>
#include <memory>
#include <mutex>
#include <sigc++/sigc++.h>

class Channel;
class CheckpointThread;
class MainWindow;
class MinuteTasks;
class StatusIcon;

// The one object the entry point constructs and runs: makes the program's
// folders, opens the database, loads the windows and shared actions, starts
// the managers in order, runs the GTK main loop and does the once-a-minute
// housekeeping. GTK main thread only; worker threads never call it.
class Application : public sigc::trackable
{
public:
    // Exception "Application has already been initialised" for a second one,
    // "The SQLite version is not thread-safe", or the UI file's load error.
    Application();
    // Saves the scheduled recordings and channels when the database was
    // ready, then closes it.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Takes the GDK lock and returns when the main loop ends. Exception
    // "Failed to initialise database" when the user keeps an old database.
    void run();

    const Glib::ustring& get_application_dir() const { return application_dir; }
    const Glib::ustring& get_database_filename() const { return database_filename; }
    Connection& get_connection() { return *connection; }
    const Schema& get_schema() const { return schema; }
    const Glib::RefPtr<Gtk::Builder>& get_builder() const { return builder; }
    MainWindow* get_main_window() const { return main_window; }
    bool is_database_initialised() const { return database_initialised; }

    // The manual recording of the stream manager, then signal_update.
    void start_recording(Channel& channel);
    void stop_recording(const Channel& channel);
    // Starts the due scheduled recordings and stops the ones no longer due.
    void check_scheduled_recordings();
    // Schedules every guide event whose title holds one of the configured
    // auto-record titles and that is not scheduled yet; says what it did.
    AutoRecordOutcome check_auto_record();

    static void make_directory_with_parents(const Glib::ustring& path);

private:
    void create_actions();
    void start_managers();
    void connect_managers();
    bool initialise_database();
    void start_checkpoints();
    void on_record_toggled();
    void set_record_toggle(bool active);
    static int on_record_toggle_idle(void* data);
    static int on_timeout(void* data);
    void do_minute_work();

    Glib::RefPtr<Gtk::Builder> builder;
    std::unique_ptr<StatusIcon> status_icon;
    MainWindow* main_window;
    std::recursive_mutex lock;
    unsigned int timeout_source;
    int last_seconds;
    Glib::ustring application_dir;
    Schema schema;
    Glib::ustring database_filename;
    bool database_initialised;
    std::unique_ptr<Connection> connection;
    // Takes the log checkpoints off the GUI thread once the file is ready.
    std::unique_ptr<CheckpointThread> checkpoints;
    sigc::connection record_toggle_connection;
    // The state the toggle is to show once the handler's own emission is over.
    bool in_record_toggle;
    int pending_record_toggle;
    sigc::connection record_state_connection;
    sigc::connection quit_connection;
    std::unique_ptr<MinuteTasks> minute_tasks;
};

// Exception "Application has not been initialised" when there is none.
Application& get_application();

#endif
