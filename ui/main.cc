#include "core/command_line.h"
#include "core/common.h"
#include "core/exception.h"
#include "core/gdk_lock.h"
#include "core/i18n.h"
#include "core/log_handler.h"
#include "core/main_loop_watch.h"
#include "core/program_files.h"
#include "core/single_instance.h"
#include "managers/epg_thread.h"
#include "ui/actions.h"
#include "ui/application.h"

#include <clocale>
#include <cstdio>
#include <gdk/gdk.h>
#include <glib-unix.h>
#include <glibmm/error.h>
#include <gtkmm/main.h>
#include <memory>
#include <signal.h>

namespace {

// The single-instance request comes from a D-Bus callback, outside the GDK
// lock that GTK code needs.
void present_main_window()
{
    GdkLock gdk_lock;
    if (action_present)
    {
        action_present->activate();
    }
}

// A session that logs out, or Ctrl-C in a terminal, ends quiva as Quit
// does, so the channels, the guide and the schedule are saved.
gboolean on_quit_signal(gpointer /*data*/)
{
    GdkLock gdk_lock;
    g_message("Quitting on a signal");
    if (action_quit)
    {
        action_quit->activate();
    }
    return TRUE;
}

void run_application(SingleInstance& single_instance)
{
    if (single_instance.is_another_running())
    {
        g_debug("Quiva is already running");
        single_instance.send_run();
        return;
    }
    // Leaving this block destroys the application before any error is
    // logged by the caller.
    std::unique_ptr<Application> application(new Application());
    for (int number : {SIGTERM, SIGINT})
    {
        g_unix_signal_add(number, &on_quit_signal, nullptr);
    }
    single_instance.signal_run().connect(sigc::ptr_fun(&present_main_window));
    std::unique_ptr<MainLoopWatch> watch = MainLoopWatch::from_environment();
    application->run();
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
    set_gdk_lock_hooks(gdk_threads_enter, gdk_threads_leave);
    // A display pipe whose reader has gone must give an error, not end us;
    // so must a recording that reaches the file size limit.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    install_log_handler();

    std::unique_ptr<Gtk::Main> kit;
    try
    {
        // GTK's options join ours in one parse, so that --help and a bad
        // option are answered before a display is needed.
        CommandLineOptions options;
        kit.reset(new Gtk::Main(argc, argv, options.get_context()));
        Glib::add_exception_handler(sigc::ptr_fun(on_error));
        // Frontend threads sit below the guide collector; they get it through this.
        install_epg_thread();
        static SingleInstance single_instance(QUIVA_APPLICATION_ID);
        run_application(single_instance);
    }
    catch (const Glib::Exception& exception)
    {
        g_message("Exception: %s", exception.what().c_str());
    }
    catch (...)
    {
        g_message("%s", _("An unhandled error occurred"));
    }
    kit.reset();
    return 0;
}
