// The scanner's time per transponder for each initial tuning file given,
// the files taken in turn in every run so that each system sees the same
// load: from one progress report to the next (tuning, lock, SDT and NIT),
// and the tuning alone (Frontend::tune_to to its lock) of each of the
// file's transponders. Uses the first tuner under QUIVA_DVB_ROOT;
// bench_second_generation.py runs it on a virtual DVB-T2 tuner that
// carries a DVB-T and a DVB-T2 network.
//
//   bench_scan_per_transponder [--runs N] TUNING_FILE...

#include "dvb/delivery_system.h"
#include "dvb/device_manager.h"
#include "managers/initial_tuning_file.h"
#include "managers/scan_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <glibmm/init.h>
#include <glibmm/miscutils.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

double milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures
{
    std::vector<double> transponders;
    std::vector<double> scans;
    std::vector<double> locks;
    std::set<fe_delivery_system_t> systems;
    size_t services = 0;
    size_t scanned = 0;
};

// One scan of the file's transponders: each step's time, the services found.
void scan(Frontend& frontend, const std::string& file, Figures& figures)
{
    std::vector<Transponder> transponders;
    read_initial_tuning_file(file, transponders);
    for (const Transponder& transponder : transponders)
    {
        figures.systems.insert(transponder.get_delivery_system());
    }
    size_t services = 0;
    unsigned int steps = 0;
    Clock::time_point start = Clock::now();
    Clock::time_point step_start = start;
    ScanThread thread(frontend, transponders);
    thread.get_scanner().signal_service.connect(
        [&services](const Transponder&, unsigned int, const Glib::ustring&, unsigned int, unsigned int) {
            services++;
        });
    thread.get_scanner().signal_progress.connect([&](unsigned int step, unsigned int) {
        if (step > 0)
        {
            figures.transponders.push_back(milliseconds_since(step_start));
            steps = step;
        }
        step_start = Clock::now();
    });
    thread.start();
    thread.join(false);
    figures.scans.push_back(milliseconds_since(start));
    figures.services = services;
    figures.scanned = steps;
    for (const Transponder& transponder : transponders)
    {
        Clock::time_point tuned = Clock::now();
        // The scanner's lock wait.
        frontend.tune_to(transponder, 1500);
        figures.locks.push_back(milliseconds_since(tuned));
    }
}

void print(const std::string& what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    printf("  %-24s min %6.0f ms, median %6.0f ms, max %6.0f ms (%zu)\n", what.c_str(), times.front(),
           times[times.size() / 2], times.back(), times.size());
}

}

int main(int argc, char** argv)
{
    Glib::init();
    int runs = 5;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++)
    {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
        {
            runs = std::max(1, atoi(argv[++i]));
        }
        else
        {
            files.push_back(argument);
        }
    }
    if (files.empty())
    {
        fprintf(stderr, "usage: %s [--runs N] TUNING_FILE...\n", argv[0]);
        return 2;
    }
    try
    {
        DeviceManager devices;
        devices.initialise();
        devices.check_frontend();
        Frontend& frontend = *devices.get_frontends().at(0);
        std::map<std::string, Figures> figures;
        for (int run = 0; run < runs; run++)
        {
            for (const std::string& file : files)
            {
                scan(frontend, file, figures[file]);
            }
        }
        for (const std::string& file : files)
        {
            const Figures& result = figures[file];
            std::string systems;
            for (fe_delivery_system_t system : result.systems)
            {
                systems += (systems.empty() ? "" : ", ") + std::string(get_delivery_system_text(system));
            }
            printf("%s (%s): %zu transponders scanned, %zu services, %d runs on '%s'\n",
                   Glib::path_get_basename(Glib::path_get_dirname(file)).c_str(), systems.c_str(), result.scanned,
                   result.services, runs, frontend.get_frontend_info().name);
            print("tuning to lock", result.locks);
            print("per transponder", result.transponders);
            print("whole scan", result.scans);
        }
    }
    catch (const Glib::Exception& exception)
    {
        fprintf(stderr, "%s\n", exception.what().c_str());
        return 1;
    }
    return 0;
}
