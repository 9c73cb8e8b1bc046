// Times a full scan of a sample network (DVB-T or ATSC, from the network's
// initial tuning file, or the US frequency plan with --plan) twice: from
// the wizard's Next click until its full result list shows, and the
// library's ScanThread alone from start to signal_complete, on the same
// virtual tuner. The difference is what the dialog costs: the Dispatcher
// hop, the rows and the restart of the stream manager.
//
//   bench_scan_dialog [dvb-t|atsc] [--plan] [--runs N]

#include "managers/core.h"
#include "managers/initial_tuning_file.h"
#include "managers/auto_scan_ranges.h"
#include "managers/scan_thread.h"
#include "streaming/stream_manager.h"
#include "tests/support/child_process.h"
#include "tests/support/virtual_adapter.h"
#include "ui/scan_dialog.h"
#include "ui/ui_file.h"
#include "ui/widgets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <gdk/gdk.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/button.h>
#include <gtkmm/filechooserbutton.h>
#include <gtkmm/main.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/treeview.h>
#include <regex>
#include <unistd.h>

namespace {

typedef std::chrono::steady_clock Clock;

double milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Builds the virtual adapter from a network's configuration and its .ts files. The files are keyed
// by bare name, so the "network/" part is cut from each file= entry to make the two match.
std::unique_ptr<VirtualAdapter> mount(const std::string& samples, const std::string& network)
{
    std::string config = Glib::file_get_contents(samples + "/" + network + "/virtual-dvb.conf");
    config = std::regex_replace(config, std::regex("file=" + network + "/"), "file=");
    VirtualAdapter::Files files;
    DIR* directory = opendir((samples + "/" + network).c_str());
    // A folder that can't be opened yields a null entry at once, leaving the file map empty.
    while (dirent* entry = directory != nullptr ? readdir(directory) : nullptr)
    {
        const std::string name = entry->d_name;
        // The length test keeps the compare position within the name and skips a file called just
        // ".ts".
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".ts") == 0)
        {
            files[name] = read_bytes(samples + "/" + network + "/" + name);
        }
    }
    if (directory != nullptr)
    {
        closedir(directory);
    }
    return std::unique_ptr<VirtualAdapter>(new VirtualAdapter(config, files));
}

// The main loop as gtk_main runs it, the GDK lock released while it waits.
void iterate_until(const std::function<bool()>& done)
{
    // The caller must hold the GDK lock, and done() runs with it held. It is released around the
    // iteration because a callback that takes the lock itself would otherwise deadlock. The
    // iteration blocks until a source is ready and there is no time limit, so the condition has to
    // be one that a main loop event brings about.
    while (!done())
    {
        gdk_threads_leave();
        g_main_context_iteration(nullptr, TRUE);
        gdk_threads_enter();
    }
}

struct Result
{
    double milliseconds;
    size_t services;
};

// Runs one complete scan without the dialog. The handlers write to locals by reference, so the
// thread must be joined before this returns.
Result time_library(Frontend& frontend, const std::vector<Transponder>& transponders)
{
    size_t services = 0;
    // Started before the ScanThread is made, so its construction counts as part of the time.
    Clock::time_point start = Clock::now();
    ScanThread thread(frontend, transponders);
    thread.get_scanner().signal_service.connect(
        [&services](const Transponder&, unsigned int, const Glib::ustring&, unsigned int,
                    unsigned int) { services++; });
    // Stays 0 if signal_complete never fires.
    double elapsed = 0;
    thread.get_scanner().signal_complete.connect([&]() { elapsed = milliseconds_since(start); });
    thread.start();
    // false lets the scan run to its end instead of stopping it.
    thread.join(false);
    return {elapsed, services};
}

// The wizard's widgets the bench presses and reads.
struct Wizard
{
    // Looks up the widgets without owning them; they belong to the builder's window and must
    // outlive this object.
    explicit Wizard(const Glib::RefPtr<Gtk::Builder>& builder)
    {
        builder->get_widget("button_scan_wizard_next", next);
        builder->get_widget("button_scan_wizard_add", add);
        builder->get_widget("button_scan_stop", stop);
        builder->get_widget("tree_view_scanned_channels", view);
    }
    size_t rows() const { return view->get_model()->children().size(); }

    Gtk::Button* next = nullptr;
    Gtk::Button* add = nullptr;
    Gtk::Button* stop = nullptr;
    Gtk::TreeView* view = nullptr;
};

Result time_dialog(const Wizard& wizard)
{
    Clock::time_point start = Clock::now();
    wizard.next->clicked();
    // The Add button becoming visible is taken as the sign that the scan has finished.
    iterate_until([&wizard]() { return wizard.add->get_visible(); });
    const double elapsed = milliseconds_since(start);
    // Drawn: the rows are on screen, not only in the model.
    while (Gtk::Main::events_pending())
    {
        gdk_threads_leave();
        g_main_context_iteration(nullptr, FALSE);
        gdk_threads_enter();
    }
    return {elapsed, wizard.rows()};
}

// Stop pressed once the first service is listed: how long until the
// wizard is back (the scan thread joined, the stream manager started).
Result time_stop(const Wizard& wizard)
{
    wizard.next->clicked();
    // Also ends when the Stop button disappears, so a scan that finishes without finding a service
    // doesn't wait forever.
    iterate_until([&wizard]() { return wizard.rows() > 0 || !wizard.stop->get_visible(); });
    // Started only now, so the wait for the first service is left out of the figure.
    Clock::time_point start = Clock::now();
    if (wizard.stop->get_visible())
    {
        wizard.stop->clicked();
    }
    // Read right after clicked() returns, so it covers the work the click's handlers do before
    // returning.
    return {milliseconds_since(start), wizard.rows()};
}

// Needs at least one result. The median is the element at size / 2: the third of five sorted
// times, and with four the upper of the middle two. The service count shown is that of the first
// run.
void print(const char* what, const std::vector<Result>& results)
{
    std::vector<double> times;
    for (const Result& result : results)
    {
        times.push_back(result.milliseconds);
    }
    std::sort(times.begin(), times.end());
    printf("  %-28s median %7.0f ms  min %7.0f  max %7.0f  (%zu services, %zu runs)\n", what,
           times[times.size() / 2], times.front(), times.back(), results.front().services, results.size());
}

int run(const std::string& network, bool plan, int runs)
{
    std::string folder = Glib::build_filename(Glib::get_tmp_dir(), "quiva-bench-scan-XXXXXX");
    // mkdtemp replaces the X's in place, so it is given the string's own buffer and folder then
    // holds the real name.
    if (mkdtemp(&folder[0]) == nullptr)
    {
        return 1;
    }
    // Set before GTK and Core are created, so that what they look up under HOME falls in the
    // temporary folder and not in the user's own.
    setenv("HOME", folder.c_str(), 1);
    std::string output;
    if (run_program({QUIVA_BINARY_DIR "/tools/sample-mux/quiva-sample-mux", "--output", folder + "/samples",
                     "--networks", network, "--seconds", "2"}, output) != 0)
    {
        printf("quiva-sample-mux failed: %s\n", output.c_str());
        return 1;
    }
    int status = 0;
    {
        // Declared first in this block and so destroyed last, after Core and the GTK kit. The
        // block ends before the folder is removed, so the objects using it are gone by then.
        std::unique_ptr<VirtualAdapter> adapter = mount(folder + "/samples", network);
        // GDK's locking has to be set up before GTK is initialised; the lock is then taken before
        // any widget is made and held except while the main loop runs.
        gdk_threads_init();
        int argc = 1;
        char name[] = "bench_scan_dialog";
        // Gtk::Main takes argc and argv by reference and may change them, hence these local,
        // null-terminated arguments.
        char* args[] = {name, nullptr};
        char** argv = args;
        Gtk::Main kit(argc, argv);
        gdk_threads_enter();
        Core core(Options(), folder + "/quiva.db");
        core.initialise_database(DatabaseVersionQuestion());
        core.start();
        StreamManager& streams = core.get_stream_manager();
        // at(0) throws when there is no frontend, which main reports as a skipped bench.
        Frontend& frontend = *core.get_device_manager().get_frontends().at(0);

        const std::string tuning = folder + "/samples/" + network + "/initial-tuning";
        // This list feeds the library scan only. The wizard is pointed at the same source through
        // its own widgets below, so both scan the same transponders.
        std::vector<Transponder> transponders;
        if (plan)
        {
            append_auto_scan_ranges(frontend.get_frontend_type(), "US", transponders);
        }
        else
        {
            read_initial_tuning_file(tuning, transponders);
        }
        Glib::RefPtr<Gtk::Builder> builder = load_ui_file(QUIVA_SOURCE_DIR "/glade/quiva.ui", [](const Glib::RefPtr<Gtk::Builder>&) {});
        ScanDialog& wizard = require_derived_widget<ScanDialog>(builder, "window_scan_wizard", core);
        std::vector<Result> dialog_results;
        std::vector<Result> library_results;
        std::vector<Result> stop_results;
        // The first half of the rounds times full scans, the second half stops: 5 runs make 10
        // rounds. Dialog and library scans alternate, so a drift of the machine affects both
        // alike.
        for (int i = 0; i < 2 * runs; i++)
        {
            wizard.show();
            if (plan)
            {
                Gtk::RadioButton* radio = nullptr;
                builder->get_widget("radio_button_auto_scan", radio);
                radio->set_active(true);
            }
            else
            {
                Gtk::FileChooserButton* chooser = nullptr;
                builder->get_widget("file_chooser_button_scan", chooser);
                chooser->set_filename(tuning);
                // The chooser takes a new file name asynchronously, so the main loop has to run
                // until it reports the name; pressing Next earlier could start without it.
                iterate_until([chooser, &tuning]() { return chooser->get_filename() == tuning; });
                Gtk::RadioButton* radio = nullptr;
                builder->get_widget("radio_button_scan", radio);
                radio->set_active(true);
            }
            if (i >= runs)
            {
                stop_results.push_back(time_stop(Wizard(builder)));
                wizard.hide();
                continue;
            }
            dialog_results.push_back(time_dialog(Wizard(builder)));
            wizard.hide();
            // The library scan drives the frontend directly, so the stream manager is stopped for
            // its duration and started again before the wizard's next round.
            streams.stop();
            library_results.push_back(time_library(frontend, transponders));
            streams.start();
        }
        printf("%s, %s (%zu transponders to start with):\n", network.c_str(),
               plan ? "US frequency plan" : "initial tuning file", transponders.size());
        print("wizard, Next to full list", dialog_results);
        print("library ScanThread alone", library_results);
        print("Stop after the first service", stop_results);
        // A top-level window from a builder is not deleted with it. It was built on core, so it
        // goes before core stops.
        delete &wizard;
        core.stop();
        gdk_threads_leave();
    }
    run_program({"rm", "-rf", folder}, output);
    return status;
}

}

int main(int argc, char** argv)
{
    std::string network = "dvb-t";
    bool plan = false;
    int runs = 5;
    for (int i = 1; i < argc; i++)
    {
        const std::string argument = argv[i];
        if (argument == "--plan")
        {
            plan = true;
        }
        else if (argument == "--runs" && i + 1 < argc)
        {
            // atoi gives 0 for text that is no number; the minimum of 1 keeps the result lists
            // from being empty, which print depends on.
            runs = std::max(1, atoi(argv[++i]));
        }
        else
        {
            network = argument;
        }
    }
    try
    {
        return run(network, plan, runs);
    }
    catch (const std::exception& exception)
    {
        printf("bench skipped: %s\n", exception.what());
    }
    catch (const Glib::Exception& exception)
    {
        // Glib::Exception does not derive from std::exception, so the handler above would let it
        // through.
        printf("bench skipped: %s\n", exception.what().c_str());
    }
    return 1;
}
