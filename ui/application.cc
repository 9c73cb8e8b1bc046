#include "ui/application.h"

#include "core/common.h"
#include "core/configuration.h"
#include "core/exception.h"
#include "core/gdk_lock.h"
#include "core/i18n.h"
#include "core/options.h"
#include "core/session_bus.h"
#include "core/signals.h"
#include "data/checkpoint_thread.h"
#include "data/database_initialiser.h"
#include "data/database_schema.h"
#include "dvb/crc32.h"
#include "dvb/device_manager.h"
#include "managers/auto_record.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "managers/scheduled_recording_streams.h"
#include "streaming/stream_manager.h"
#include "ui/actions.h"
#include "ui/database_question.h"
#include "ui/main_window.h"
#include "ui/minute_tasks.h"
#include "ui/scheduled_recordings.h"
#include "ui/status_icon.h"
#include "ui/ui_file.h"
#include "ui/widgets.h"

#include <gdk/gdk.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/main.h>
#include <sqlite3.h>

namespace {

Application* the_application = nullptr;

// The toggle stops only what it started: a scheduled recording of the
// channel goes on, and the user is told until when.
void report_recording_stop(const Channel& channel)
{
    ScheduledRecordingManager& recordings = get_scheduled_recording_manager();
    const int running = recordings.get_scheduled_recording_id(channel.channel_id);
    if (running == 0 || !get_stream_manager().is_recording(channel))
    {
        g_debug("Recording stopped");
        return;
    }
    const ScheduledRecording recording = recordings.get_scheduled_recording(running);
    const Glib::ustring message = Glib::ustring::compose(_("The scheduled recording '%1' goes on until %2"),
                                                         recording.description,
                                                         get_time_text(recording.get_end_time(), "%H:%M"));
    g_message("%s", message.c_str());
    signal_error(message);
}

}

Application& get_application()
{
    if (the_application == nullptr)
    {
        throw Exception(_("Application has not been initialised"));
    }
    return *the_application;
}

void Application::make_directory_with_parents(const Glib::ustring& path)
{
    if (!Glib::file_test(path, Glib::FILE_TEST_EXISTS))
    {
        g_debug("Creating directory '%s'", path.c_str());
        if (g_mkdir_with_parents(path.c_str(), 0700) != 0)
        {
            throw SystemException(Glib::ustring::compose(_("Failed to create directory '%1'"), path));
        }
    }
}

Application::Application()
    : main_window(nullptr), timeout_source(0), last_seconds(60), database_initialised(false),
      in_record_toggle(false), pending_record_toggle(-1)
{
    g_debug("Application constructor");
    if (the_application != nullptr)
    {
        throw Exception(_("Application has already been initialised"));
    }
    the_application = this;
    try
    {
        g_debug("sqlite3_threadsafe() = %d", sqlite3_threadsafe());
        if (sqlite3_threadsafe() == 0)
        {
            throw Exception(_("The SQLite version is not thread-safe"));
        }
        crc32_init();
        application_dir = Glib::build_filename(Glib::get_home_dir(), ".quiva");
        make_directory_with_parents(application_dir);
        const Glib::ustring data_dir = Glib::get_home_dir() + "/.local/share/quiva";
        make_directory_with_parents(data_dir);
        database_filename = Glib::build_filename(data_dir, "quiva.db");
        connection.reset(new Connection(database_filename));

        const Glib::ustring ui_file = find_ui_file();
        g_message("Loading UI files");
        g_debug("UI file: '%s'", ui_file.c_str());
        builder = load_ui_file(ui_file, [this](const Glib::RefPtr<Gtk::Builder>& loaded) {
            builder = loaded;
            create_actions();
            // The C object only: a C++ wrapper made here would keep the
            // main window from being fetched as its derived class later.
            if (gtk_builder_get_object(builder->gobj(), "window_main") == nullptr)
            {
                throw Exception(Glib::ustring::compose(_("The user interface file has no widget '%1'"),
                                                       "window_main"));
            }
        });
        get_session_bus().connect();
    }
    catch (...)
    {
        the_application = nullptr;
        throw;
    }
    g_debug("Application constructed");
}

void Application::create_actions()
{
    ::create_actions(builder);
    action_quit->signal_activate().connect(sigc::ptr_fun(&Gtk::Main::quit));
    record_toggle_connection =
        toggle_action_record_current->signal_toggled().connect(sigc::mem_fun(*this, &Application::on_record_toggled));
}

Application::~Application()
{
    g_debug("Application destructor started");
    if (timeout_source != 0)
    {
        g_source_remove(timeout_source);
    }
    record_state_connection.disconnect();
    quit_connection.disconnect();
    status_icon.reset();
    if (database_initialised)
    {
        try
        {
            get_scheduled_recording_manager().save(*connection);
            get_channel_manager().save(*connection);
        }
        catch (const Glib::Exception& exception)
        {
            g_message("Failed to save at exit: %s", exception.what().c_str());
        }
    }
    delete main_window;
    g_debug("Application destructor complete");
    // The last save's log is copied by now; closing the last connection
    // copies anything left and removes the log file.
    checkpoints.reset();
    connection.reset();
    release_actions();
    builder.reset();
    the_application = nullptr;
}

bool Application::initialise_database()
{
    build_database_schema(schema);
    database_initialised = ::initialise_database(*connection, schema, [this]() { return ask_database_rebuild(builder); });
    return database_initialised;
}

void Application::start_checkpoints()
{
    try
    {
        checkpoints.reset(new CheckpointThread(database_filename));
    }
    catch (const Glib::Exception& exception)
    {
        // The commits then checkpoint themselves, as SQLite does.
        g_message("Database log checkpoints stay with the saves: %s", exception.what().c_str());
    }
}

void Application::connect_managers()
{
    ScheduledRecordingManager& recordings = get_scheduled_recording_manager();
    recordings.set_database_filename(database_filename);
    quit_connection = recordings.signal_quit().connect([]() { action_quit->activate(); });
}

void Application::start_managers()
{
    DeviceManager& devices = get_device_manager();
    devices.initialise();
    try
    {
        get_channel_manager().load(*connection);
    }
    catch (...)
    {
        // The window comes up all the same, with what was loaded.
        on_error();
    }
    // Only after the channel manager: the process-wide managers end in the
    // reverse order of their first use, and the EPG threads of the stream
    // manager file into the channels until they are joined.
    StreamManager& streams = get_stream_manager();
    record_state_connection =
        streams.signal_record_state().connect(sigc::mem_fun(*this, &Application::set_record_toggle));
    streams.create(read_timeout * 1000);
    streams.start();
    if (!devices.get_frontends().empty())
    {
        get_scheduled_recording_manager().load(*connection);
    }
    if (!minimised_mode)
    {
        action_present->activate();
        if (safe_mode)
        {
            action_preferences->activate();
        }
    }
    devices.check_frontend();
    if (get_channel_manager().get_channels().empty())
    {
        action_channels->activate();
    }
}

void Application::run()
{
    GdkLock gdk_lock;
    if (!initialise_database())
    {
        throw Exception(_("Failed to initialise database"));
    }
    g_debug("Quiva database initialised");
    start_checkpoints();
    get_configuration().initialise();
    status_icon.reset(new StatusIcon());
    main_window = &require_derived_widget<MainWindow>(builder, "window_main");
    connect_managers();
    try
    {
        start_managers();
    }
    catch (...)
    {
        on_error();
    }
    if (connection->is_read_only())
    {
        // Said where the user looks, not only in the log.
        signal_error(_("The database file is read-only: changes to channels, the guide and scheduled recordings "
                       "cannot be saved"));
    }
    const Glib::ustring unread = get_channel_manager().describe_unread_channels();
    if (!unread.empty())
    {
        signal_error(unread);
    }
    minute_tasks.reset(new MinuteTasks());
    minute_tasks->add("save channels", [this]() {
        if (get_channel_manager().is_dirty())
        {
            get_channel_manager().save(*connection);
            // Said when something new was scheduled, not every minute over
            // the same refusals.
            const AutoRecordOutcome outcome = check_auto_record();
            if (!outcome.scheduled.empty())
            {
                signal_error(get_auto_record_summary(outcome));
            }
        }
    });
    minute_tasks->add("check scheduled recordings", [this]() { check_scheduled_recordings(); });
    minute_tasks->add("save scheduled recordings", [this]() { get_scheduled_recording_manager().save(*connection); });
    minute_tasks->add("prune guide", []() { get_channel_manager().prune_epg_events(); });
    minute_tasks->add("update", []() { signal_update(); });
    timeout_source = gdk_threads_add_timeout(1000, &Application::on_timeout, this);
    Gtk::Main::run();
}

int Application::on_timeout(void* data)
{
    Application& application = *static_cast<Application*>(data);
    const int seconds = time(nullptr) % 60;
    if (seconds < application.last_seconds)
    {
        application.minute_tasks->run();
    }
    application.last_seconds = seconds;
    return TRUE;
}

void Application::start_recording(Channel& channel)
{
    get_stream_manager().start_recording(channel);
    signal_update();
}

void Application::stop_recording(const Channel& channel)
{
    get_stream_manager().stop_recording(channel);
    signal_update();
}

void Application::check_scheduled_recordings()
{
    update_scheduled_recording_streams(get_scheduled_recording_manager(), get_stream_manager(), get_channel_manager());
}

AutoRecordOutcome Application::check_auto_record()
{
    return schedule_auto_recordings(get_configuration().get_string_list("auto_record"),
                                    get_channel_manager().get_channels(), get_scheduled_recording_manager());
}

// The stream manager reports whether the displayed channel is recorded; the
// toggle follows without running its handler, which would start or stop
// recordings again.
void Application::set_record_toggle(bool active)
{
    if (in_record_toggle)
    {
        // Setting a toggle action from inside its own toggled emission lets
        // its menu item activate it once more: settle it afterwards.
        if (pending_record_toggle < 0)
        {
            gdk_threads_add_idle(&Application::on_record_toggle_idle, this);
        }
        pending_record_toggle = active ? 1 : 0;
        return;
    }
    if (toggle_action_record_current && toggle_action_record_current->get_active() != active)
    {
        record_toggle_connection.block();
        toggle_action_record_current->set_active(active);
        record_toggle_connection.unblock();
    }
}

int Application::on_record_toggle_idle(void* data)
{
    Application& application = *static_cast<Application*>(data);
    const bool active = application.pending_record_toggle == 1;
    application.pending_record_toggle = -1;
    application.set_record_toggle(active);
    return FALSE;
}

void Application::on_record_toggled()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    struct Guard
    {
        bool& flag;
        explicit Guard(bool& flag) : flag(flag) { flag = true; }
        ~Guard() { flag = false; }
    } in_handler(in_record_toggle);
    StreamManager& streams = get_stream_manager();
    if (toggle_action_record_current->get_active())
    {
        // Unlike a failed start, no tuner also springs the toggle back: it
        // must never show a recording that does not exist.
        try
        {
            get_device_manager().check_frontend();
            streams.start_recording(streams.get_display_channel());
            signal_update();
        }
        catch (const Glib::Exception& exception)
        {
            set_record_toggle(false);
            throw Exception(exception.what());
        }
        catch (...)
        {
            set_record_toggle(false);
            throw Exception(_("Failed to start recording"));
        }
    }
    else if (streams.has_display_stream())
    {
        const Channel& channel = streams.get_display_channel();
        streams.stop_manual_recording(channel);
        report_recording_stop(channel);
    }
    signal_update();
}
