// Rebuilds the programme guide grid of the real UI file in a shown window
// and prints the time per rebuild, the widgets it makes, the time from a
// click on "Next" to the new page drawn, and the steps of scrolling over the
// page, for several page sizes and spans.
// Every channel carries half-hour programmes around the window. Run it in an
// X session (Xvfb) with a session bus for the settings.

#include "core/common.h"
#include "core/configuration.h"
#include "managers/core.h"
#include "ui/gtk_epg_widget.h"
#include "ui/widgets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <glibmm/miscutils.h>
#include <gtkmm/button.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void pump()
{
    while (Gtk::Main::events_pending())
    {
        Gtk::Main::iteration(false);
    }
    gdk_window_process_all_updates();
    gdk_flush();
}

void add_channels(ChannelManager& channels, unsigned int count)
{
    const time_t first = convert_to_utc_time(time(nullptr) / 1800 * 1800 - 86400);
    for (unsigned int i = 1; i <= count; i++)
    {
        Channel channel;
        channel.channel_id = i;
        channel.name = "Channel " + std::to_string(i);
        // From a day before now to past the fifth page of a day's span.
        for (int e = 0; e < 400; e++)
        {
            EpgEvent event;
            event.channel_id = i;
            event.event_id = e + 1;
            event.start_time = first + e * 1800;
            event.duration = 1800;
            EpgEventText text;
            text.language = "eng";
            text.title = "Programme " + std::to_string(e + 1);
            text.description = "What happens in programme " + std::to_string(e + 1);
            event.texts.push_back(text);
            channel.epg_events.add(event);
        }
        channels.add_channel(channel);
    }
}

size_t count_widgets(Gtk::Widget& widget)
{
    size_t count = 1;
    if (Gtk::Container* container = dynamic_cast<Gtk::Container*>(&widget))
    {
        for (Gtk::Widget* child : container->get_children())
        {
            count += count_widgets(*child);
        }
    }
    return count;
}

// Scrolls the page right to its end, then down to its end, a tenth of the
// view a step as a scroll bar's arrows do; each step's time until drawn,
// sorted. The grid makes what each step brings into view.
std::vector<double> measure_scrolling(GtkEpgWidget& widget)
{
    std::vector<double> steps;
    for (Gtk::Adjustment* adjustment : {widget.get_hadjustment(), widget.get_vadjustment()})
    {
        const double step = std::max(1.0, adjustment->get_page_size() / 10);
        adjustment->set_value(0);
        pump();
        while (adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper())
        {
            const Clock::time_point start = Clock::now();
            adjustment->set_value(std::min(adjustment->get_value() + step,
                                           adjustment->get_upper() - adjustment->get_page_size()));
            pump();
            steps.push_back(seconds_since(start));
        }
    }
    // The next size starts where the guide starts.
    for (Gtk::Adjustment* adjustment : {widget.get_hadjustment(), widget.get_vadjustment()})
    {
        adjustment->set_value(0);
    }
    pump();
    if (steps.empty())
    {
        steps.push_back(0);
    }
    std::sort(steps.begin(), steps.end());
    return steps;
}

void measure(const Glib::RefPtr<Gtk::Builder>& builder, GtkEpgWidget& widget, int rows, int hours,
             Configuration& configuration)
{
    configuration.set_int("epg_page_size", rows);
    configuration.set_int("epg_span_hours", hours);
    std::vector<double> rebuilds;
    std::vector<double> builds;
    for (int run = 0; run < 5; run++)
    {
        const Clock::time_point start = Clock::now();
        widget.rebuild();
        builds.push_back(seconds_since(start));
        pump();
        rebuilds.push_back(seconds_since(start));
    }
    std::sort(rebuilds.begin(), rebuilds.end());
    std::sort(builds.begin(), builds.end());
    size_t widgets = 0;
    for (Gtk::Widget* child : widget.get_table().get_children())
    {
        widgets += count_widgets(*child);
    }
    // Paging starts from now at every size: pages beyond the programmes
    // would be rows of one gap each, and quick for the wrong reason.
    Gtk::Button* now = nullptr;
    builder->get_widget("button_epg_now", now);
    now->clicked();
    pump();
    Gtk::Button* next = nullptr;
    builder->get_widget("button_epg_next", next);
    std::vector<double> pages;
    for (int run = 0; run < 5; run++)
    {
        const Clock::time_point start = Clock::now();
        next->clicked();
        // The click schedules the rebuild; drawn once the main loop has run it.
        while (widget.get_offset() != 0 && Gtk::Main::events_pending())
        {
            Gtk::Main::iteration(false);
        }
        pump();
        pages.push_back(seconds_since(start));
    }
    std::sort(pages.begin(), pages.end());
    const std::vector<double> scrolls = measure_scrolling(widget);
    printf("%3d rows x %2d h: rebuild and draw min %6.1f ms, median %6.1f ms (building alone median %6.1f ms); "
           "%5zu widgets; Next to drawn median %6.1f ms; a scroll step drawn median %5.1f ms, longest %5.1f ms\n",
           rows, hours, rebuilds.front() * 1000, rebuilds[2] * 1000, builds[2] * 1000, widgets, pages[2] * 1000,
           scrolls[scrolls.size() / 2] * 1000, scrolls.back() * 1000);
}

}

long resident_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.compare(0, 6, "VmRSS:") == 0)
        {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// Resident memory over many rebuilds of the default page: the grid is
// rebuilt every few seconds for as long as the program runs.
void measure_memory(GtkEpgWidget& widget, int rebuilds, Configuration& configuration)
{
    configuration.set_int("epg_page_size", 20);
    configuration.set_int("epg_span_hours", 3);
    long first = 0;
    for (int run = 1; run <= rebuilds; run++)
    {
        widget.rebuild();
        pump();
        if (run == rebuilds / 10)
        {
            first = resident_kib();
        }
        if (run % (rebuilds / 10) == 0)
        {
            printf("after %5d rebuilds: %6ld KiB resident\n", run, resident_kib());
        }
    }
    printf("growth after the first tenth: %.1f KiB per rebuild\n",
           double(resident_kib() - first) / (rebuilds - rebuilds / 10));
}

int main(int argc, char** argv)
{
    Gtk::Main kit(argc, argv);
    // --memory N: only the memory over N rebuilds of the default page.
    const int memory_rebuilds = argc == 3 && std::string(argv[1]) == "--memory" ? std::stoi(argv[2]) : 0;
    // --window WxH: the main window at that size (the guide makes what its view shows).
    int window_width = 0;
    int window_height = 0;
    if (argc == 3 && std::string(argv[1]) == "--window" &&
        sscanf(argv[2], "%dx%d", &window_width, &window_height) != 2)
    {
        fprintf(stderr, "--window takes WIDTHxHEIGHT\n");
        return 2;
    }
    std::string folder = Glib::build_filename(Glib::get_tmp_dir(), "quiva-bench-epg-grid-XXXXXX");
    if (g_mkdtemp(&folder[0]) == nullptr)
    {
        perror("g_mkdtemp");
        return 1;
    }
    Core core(Options(), Glib::build_filename(folder, "quiva.db"));
    add_channels(core.get_channel_manager(), 200);
    Glib::RefPtr<Gtk::Builder> builder = Gtk::Builder::create_from_file(QUIVA_SOURCE_DIR "/glade/quiva.ui");
    GtkEpgWidget* widget = &require_derived_widget<GtkEpgWidget>(builder, "scrolled_window_epg", core);
    Configuration& configuration = core.get_configuration();
    Gtk::Window* window = nullptr;
    builder->get_widget("window_main", window);
    if (window_width > 0 && window_height > 0)
    {
        window->set_default_size(window_width, window_height);
    }
    window->show();
    pump();
    configuration.set_boolean("show_epg_time", true);
    configuration.set_boolean("show_epg_tooltips", true);
    if (memory_rebuilds >= 10)
    {
        measure_memory(*widget, memory_rebuilds, configuration);
        delete window;
        g_remove(Glib::build_filename(folder, "quiva.db").c_str());
        g_rmdir(folder.c_str());
        return 0;
    }
    // Up to the largest page the preferences allow.
    const int sizes[][2] = {{20, 3}, {50, 6}, {100, 12}, {100, 24}};
    for (const auto& size : sizes)
    {
        measure(builder, *widget, size[0], size[1], configuration);
    }
    delete window;
    g_remove(Glib::build_filename(folder, "quiva.db").c_str());
    g_rmdir(folder.c_str());
    return 0;
}
