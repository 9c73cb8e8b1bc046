#include "ui/application.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/crc32.h"
#include "managers/core.h"
#include "ui/actions.h"
#include "ui/auto_record_dialog.h"
#include "ui/database_question.h"
#include "ui/gdk_lock.h"
#include "ui/main_window.h"
#include "ui/minute_tasks.h"
#include "ui/status_icon.h"
#include "ui/ui_file.h"
#include "ui/widgets.h"

#include <gdk/gdk.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/main.h>
#include <sqlite3.h>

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

Glib::ustring Application::prepare_folders()
{
    g_debug("sqlite3_threadsafe() = %d", sqlite3_threadsafe());
    if (sqlite3_threadsafe() == 0)
    {
        throw Exception(_("The SQLite version is not thread-safe"));
    }
    crc32_init();
    make_directory_with_parents(Glib::build_filename(Glib::get_home_dir(), ".quiva"));
    const Glib::ustring data_dir = Glib::get_home_dir() + "/.local/share/quiva";
    make_directory_with_parents(data_dir);
    return Glib::build_filename(data_dir, "quiva.db");
}

Application::Application(Core& core)
    : core(core), main_window(nullptr), timeout_source(0), last_seconds(60), in_record_toggle(false),
      pending_record_toggle(-1)
{
    g_debug("Application constructor");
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
    delete main_window;
    g_debug("Application destructor complete");
    release_actions();
    builder.reset();
}

void Application::start_managers()
{
    record_state_connection = core.get_stream_manager().signal_record_state().connect(
        sigc::mem_fun(*this, &Application::set_record_toggle));
    core.start();
    const Options& options = core.get_options();
    if (!options.minimised_mode)
    {
        action_present->activate();
        if (options.safe_mode)
        {
            action_preferences->activate();
        }
    }
    core.get_device_manager().check_frontend();
    if (core.get_channel_manager().get_channels().empty())
    {
        action_channels->activate();
    }
}

void Application::run()
{
    GdkLock gdk_lock;
    if (!core.initialise_database([this]() { return ask_database_rebuild(builder); }))
    {
        throw Exception(_("Failed to initialise database"));
    }
    g_debug("Quiva database initialised");
    core.get_configuration().initialise();
    status_icon.reset(new StatusIcon(core));
    main_window = &require_derived_widget<MainWindow>(builder, "window_main", core);
    main_window->get_auto_record_dialog().signal_saved().connect([this]() { check_auto_record(); });
    quit_connection = core.get_scheduled_recording_manager().signal_quit().connect([]() { action_quit->activate(); });
    EventChannel& events = core.get_events();
    try
    {
        start_managers();
    }
    catch (...)
    {
        events.post_current_error();
    }
    if (core.get_connection().is_read_only())
    {
        // Said where the user looks, not only in the log.
        events.post(EventKind::ERROR, 0,
                    _("The database file is read-only: changes to channels, the guide and scheduled recordings "
                      "cannot be saved"));
    }
    minute_tasks.reset(new MinuteTasks(events));
    minute_tasks->add("save channels", [this]() {
        if (core.get_channel_manager().is_dirty())
        {
            core.get_channel_manager().save(core.get_connection());
            check_auto_record();
        }
    });
    minute_tasks->add("check scheduled recordings", [this]() { check_scheduled_recordings(); });
    minute_tasks->add("save scheduled recordings",
                      [this]() { core.get_scheduled_recording_manager().save(core.get_connection()); });
    minute_tasks->add("prune guide", [this]() { core.get_channel_manager().prune_epg_events(); });
    minute_tasks->add("update", [&events]() { events.post(EventKind::STATE_CHANGED); });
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
    core.get_stream_manager().start_recording(channel);
    core.get_events().post(EventKind::STATE_CHANGED);
}

void Application::stop_recording(const Channel& channel)
{
    core.get_stream_manager().stop_recording(channel);
    core.get_events().post(EventKind::STATE_CHANGED);
}

void Application::check_scheduled_recordings()
{
    core.check_scheduled_recordings();
}

void Application::check_auto_record()
{
    const std::vector<Glib::ustring> titles = core.get_configuration().get_string_list("auto_record");
    g_debug("Searching for auto record EPG events");
    ScheduledRecordingManager& recordings = core.get_scheduled_recording_manager();
    for (const Glib::ustring& title : titles)
    {
        const Glib::ustring text = title.uppercase();
        g_debug("Searching for '%s'", text.c_str());
        for (Channel& channel : core.get_channel_manager().get_channels())
        {
            for (const EpgEvent& event : channel.epg_events.search(text, false))
            {
                if (recordings.is_scheduled(event))
                {
                    continue;
                }
                try
                {
                    g_debug("Trying to auto record '%s' (%d)", event.get_title().c_str(), event.event_id);
                    recordings.add_scheduled_recording(event);
                }
                catch (...)
                {
                    core.get_events().post_current_error();
                }
            }
        }
    }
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
    StreamManager& streams = core.get_stream_manager();
    if (toggle_action_record_current->get_active())
    {
        // Unlike a failed start, no tuner also springs the toggle back: it
        // must never show a recording that does not exist.
        try
        {
            core.get_device_manager().check_frontend();
            streams.start_recording(streams.get_display_channel());
            core.get_events().post(EventKind::STATE_CHANGED);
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
        streams.stop_manual_recording(streams.get_display_channel());
        g_debug("Recording stopped");
    }
    core.get_events().post(EventKind::STATE_CHANGED);
}
