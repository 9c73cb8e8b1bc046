#ifndef QUIVA_UI_APPLICATION_H
#define QUIVA_UI_APPLICATION_H

#include <glibmm/refptr.h>
#include <gtkmm/builder.h>
#include <memory>
#include <sigc++/sigc++.h>

class Actions;
class AutoRecord;
class Channel;
class Core;
class MainWindow;
class MinuteWork;
class RecordToggle;
class StatusIcon;

// The windows of a core: loads the UI file and the shared actions, checks
// the database, builds the status icon and the main window, starts the
// core and runs the GTK main loop; the record toggle, the minute's work and
// the auto-record search are parts of their own. GTK main thread only;
// worker threads never call it. The core outlives it and makes the final
// save once its threads are joined.
class Application : public sigc::trackable
{
public:
    // The UI file's load error.
    explicit Application(Core& core);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Creates or checks the tables, asking before an old database is
    // rebuilt; false when the user keeps it. SQLiteException for a file
    // that cannot be read. Takes the GDK lock.
    bool open_database();
    // Takes the GDK lock and returns when the main loop ends; opens the
    // database first unless that was done. Exception "Failed to initialise
    // database" when the user keeps an old database.
    void run();

    const Glib::RefPtr<Gtk::Builder>& get_builder() const { return builder; }
    // The shared actions, from the construction to the destruction.
    Actions& get_actions() const { return *actions; }
    MainWindow* get_main_window() const { return main_window; }

    // The manual recording of the stream manager, then STATE_CHANGED.
    void start_recording(Channel& channel);
    void stop_recording(const Channel& channel);

private:
    void start_core();
    void quit_every_loop();

    Core& core;
    Glib::RefPtr<Gtk::Builder> builder;
    std::unique_ptr<Actions> actions;
    std::unique_ptr<StatusIcon> status_icon;
    MainWindow* main_window;
    std::unique_ptr<RecordToggle> record_toggle;
    std::unique_ptr<AutoRecord> auto_record;
    std::unique_ptr<MinuteWork> minute_work;
    sigc::connection quit_connection;
    // Hides what opens while the nested loops end on a quit.
    sigc::connection closing_windows;
};

#endif
