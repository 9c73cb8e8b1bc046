#include "ui/application.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "managers/auto_record.h"
#include "managers/core.h"
#include "ui/actions.h"
#include "ui/auto_record_dialog.h"
#include "ui/database_question.h"
#include "ui/gdk_lock.h"
#include "ui/main_window.h"
#include "ui/minute_work.h"
#include "ui/record_toggle.h"
#include "ui/status_icon.h"
#include "ui/ui_file.h"
#include "ui/widgets.h"

#include <gtkmm/main.h>
#include <gtkmm/window.h>

Application::Application(Core& core) : core(core), main_window(nullptr)
{
    g_debug("Application constructor");
    const Glib::ustring ui_file = find_ui_file();
    g_message("Loading UI files");
    g_debug("UI file: '%s'", ui_file.c_str());
    builder = load_ui_file(ui_file, [this](const Glib::RefPtr<Gtk::Builder>& loaded) {
        builder = loaded;
        actions.reset(new Actions(builder));
        actions->action_quit->signal_activate().connect(sigc::mem_fun(*this, &Application::quit_every_loop));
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

Application::~Application()
{
    g_debug("Application destructor started");
    minute_work.reset();
    record_toggle.reset();
    quit_connection.disconnect();
    closing_windows.disconnect();
    status_icon.reset();
    delete main_window;
    g_debug("Application destructor complete");
    actions.reset();
    builder.reset();
}

void Application::start_core()
{
    core.start();
    const Options& options = core.get_options();
    if (!options.minimised_mode)
    {
        actions->action_present->activate();
        if (options.safe_mode)
        {
            actions->action_preferences->activate();
        }
    }
    core.get_device_manager().check_frontend();
    if (core.get_channel_manager().get_channels().empty())
    {
        actions->action_channels->activate();
    }
}

// A dialog's run and the wizard's own loop nest inside the main loop and end
// only when their window hides: quitting the main loop alone would leave
// the program in the innermost of them. What a loop that ends opens on its
// way out (a question, the dialog after the first scan) is closed as well.
void Application::quit_every_loop()
{
    const auto hide_all = []() {
        for (Gtk::Window* window : Gtk::Window::list_toplevels())
        {
            if (window->get_visible())
            {
                window->hide();
            }
        }
        return true;
    };
    hide_all();
    if (!closing_windows.connected())
    {
        closing_windows = Glib::signal_timeout().connect(hide_all, 100);
    }
    Gtk::Main::quit();
}

bool Application::open_database()
{
    GdkLock gdk_lock;
    if (!core.initialise_database([this]() { return ask_database_rebuild(builder); }))
    {
        return false;
    }
    g_debug("Quiva database initialised");
    return true;
}

void Application::run()
{
    if (!core.is_database_ready() && !open_database())
    {
        throw Exception(_("Failed to initialise database"));
    }
    GdkLock gdk_lock;
    core.get_configuration().initialise();
    status_icon.reset(new StatusIcon(core, *actions));
    main_window = &require_derived_widget<MainWindow>(builder, "window_main", core, *actions);
    auto_record.reset(new AutoRecord(core));
    main_window->get_auto_record_dialog().signal_saved().connect([this]() { auto_record->start(true); });
    quit_connection =
        core.get_scheduled_recording_manager().signal_quit().connect([this]() { actions->action_quit->activate(); });
    // Before the core starts: the stream manager's first word on the toggle.
    record_toggle.reset(new RecordToggle(core, *actions));
    EventChannel& events = core.get_events();
    try
    {
        start_core();
    }
    catch (...)
    {
        events.post_current_error();
    }
    if (core.get_connection().is_read_only())
    {
        // Said where the user looks until read, not only in the log.
        CoreEvent warning = CoreEvent::make(
            EventKind::ERROR, 0,
            _("The database file is read-only: changes to channels, the guide and scheduled recordings "
              "cannot be saved"));
        warning.lasting = true;
        events.post(warning);
    }
    minute_work.reset(new MinuteWork(core, *auto_record));
    minute_work->start();
    Gtk::Main::run();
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
