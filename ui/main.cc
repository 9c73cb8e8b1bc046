#include "core/command_line.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "core/log_handler.h"
#include "core/main_loop_watch.h"
#include "core/program_files.h"
#include "core/single_instance.h"
#include "managers/core.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/database_question.h"
#include "ui/gdk_lock.h"
#include "ui/program_folders.h"
#include "ui/program_start.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <gdk/gdk.h>
#include <glib-unix.h>
#include <glibmm/error.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/main.h>
#include <memory>
#include <signal.h>

namespace {

// The single-instance request comes from a D-Bus callback, outside the GDK
// lock that GTK code needs.
void present_main_window(Application& application)
{
    GdkLock gdk_lock;
    application.get_actions().action_present->activate();
}

// A session that logs out, or Ctrl-C in a terminal, ends quiva as Quit
// does, so the channels, the guide and the schedule are saved.
gboolean on_quit_signal(gpointer data)
{
    GdkLock gdk_lock;
    g_message("Quitting on a signal");
    static_cast<Application*>(data)->get_actions().action_quit->activate();
    return TRUE;
}

// The window, tray and About icons of a program that is not installed where
// the desktop looks: build/quiva, a staged install.
void add_own_icons()
{
    const std::string folder = find_icon_folder();
    const Glib::RefPtr<Gtk::IconTheme> theme = Gtk::IconTheme::get_default();
    const std::vector<std::string> path = theme->get_search_path();
    if (!folder.empty() && std::find(path.begin(), path.end(), folder) == path.end())
    {
        theme->prepend_search_path(folder);
    }
}

// Leaving this block ends the windows, then the core: its threads are
// joined and the last save made before any error is logged by the caller.
// The exit status: 0 after a run and when another instance takes over, 1
// when the user chose to quit before the start was done.
int run_application(SingleInstance& single_instance, const Options& options)
{
    if (single_instance.is_another_running())
    {
        g_debug("Quiva is already running");
        single_instance.send_run();
        return 0;
    }
    ProgramStart program = start_program(options, prepare_program_folders(), &ask_damaged_database);
    if (!program.core)
    {
        return 1;
    }
    struct ExceptionHandler
    {
        sigc::connection connection;
        ~ExceptionHandler() { connection.disconnect(); }
    } handler{Glib::add_exception_handler(
        sigc::mem_fun(program.core->get_events(), &EventChannel::post_current_error))};
    Application& application = *program.application;
    std::vector<unsigned int> sources;
    for (int number : {SIGTERM, SIGINT})
    {
        sources.push_back(g_unix_signal_add(number, &on_quit_signal, &application));
    }
    sigc::connection run =
        single_instance.signal_run().connect([&application]() { present_main_window(application); });
    std::unique_ptr<MainLoopWatch> watch = MainLoopWatch::from_environment();
    application.run();
    watch.reset();
    run.disconnect();
    for (unsigned int source : sources)
    {
        g_source_remove(source);
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    // The option texts are translated before GTK would set the locale.
    setlocale(LC_ALL, "");
    bindtextdomain("quiva", find_locale_folder().c_str());
    bind_textdomain_codeset("quiva", "UTF-8");
    textdomain("quiva");

    printf("Quiva %s\n", QUIVA_VERSION);
    fflush(stdout);

    gdk_threads_init();
    // A display pipe whose reader has gone must give an error, not end us;
    // so must a recording that reaches the file size limit.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    install_log_handler();

    // Every start that fails ends with 1, said in a dialog where there is
    // a display; --help has ended with 0 inside the parse.
    int status = 1;
    std::unique_ptr<Gtk::Main> kit;
    try
    {
        // GTK's options join ours in one parse, so that --help and a bad
        // option are answered before a display is needed.
        Options values;
        CommandLineOptions options(values);
        kit.reset(new Gtk::Main(argc, argv, options.get_context()));
        g_log_set_debug_enabled(values.verbose_logging);
        add_own_icons();
        SingleInstance single_instance(QUIVA_APPLICATION_ID);
        status = run_application(single_instance, values);
    }
    catch (const Glib::Exception& exception)
    {
        g_message("Exception: %s", exception.what().c_str());
        show_start_failure(exception.what());
    }
    catch (...)
    {
        g_message("%s", _("An unhandled error occurred"));
        show_start_failure(_("An unhandled error occurred"));
    }
    kit.reset();
    return status;
}
