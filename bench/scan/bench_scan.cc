// Times the two slow parts of finding channels. First, reading every
// initial tuning file under /usr/share/dvb (what the wizard does once per
// scan): total, mean and slowest file. Second, a scan on the virtual
// adapter: a transponder that locks, one without signal (the lock wait),
// and how long a stop takes while the scanner waits for a lock.

#include "core/exception.h"
#include "dvb/device_manager.h"
#include "managers/initial_tuning_file.h"
#include "managers/scan_thread.h"
#include "tests/managers/scan_streams.h"
#include "tests/support/virtual_adapter.h"

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

typedef std::chrono::steady_clock Clock;

double milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Visits every non-directory below folder, depth first. A folder that can't be opened counts as
// empty, so a machine without tuning files gives zero files and no error.
void for_each_file(const std::string& folder, const std::function<void(const std::string&)>& visit)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
    {
        return;
    }
    while (dirent* entry = readdir(directory))
    {
        std::string name = entry->d_name;
        std::string path = folder + "/" + name;
        struct stat status;
        // "." and ".." must be skipped or the recursion would never end. Entries stat can't read,
        // such as dangling links, are passed over.
        if (name == "." || name == ".." || stat(path.c_str(), &status) != 0)
        {
            continue;
        }
        if (S_ISDIR(status.st_mode))
        {
            for_each_file(path, visit);
        }
        else
        {
            visit(path);
        }
    }
    closedir(directory);
}

void bench_tuning_files()
{
    int files = 0;
    size_t transponders = 0;
    double slowest = 0;
    std::string slowest_file;
    Clock::time_point start = Clock::now();
    for_each_file("/usr/share/dvb", [&](const std::string& path) {
        Clock::time_point file_start = Clock::now();
        std::vector<Transponder> list;
        // Caught for each file, so one that doesn't parse is reported and the walk goes on. It
        // still counts as a file, with its time and the transponders read before the error.
        try
        {
            read_initial_tuning_file(path, list);
        }
        catch (const Exception& exception)
        {
            printf("  %s: %s\n", path.c_str(), exception.what().c_str());
        }
        double elapsed = milliseconds_since(file_start);
        if (elapsed > slowest)
        {
            slowest = elapsed;
            slowest_file = path;
        }
        files++;
        transponders += list.size();
    });
    // Covers the directory walk and any error output as well as the parsing, so the mean per file
    // does too.
    double total = milliseconds_since(start);
    printf("initial tuning files: %d files, %zu transponders in %.1f ms (%.3f ms a file, slowest %.2f ms: %s)\n",
           files, transponders, total, files > 0 ? total / files : 0.0, slowest, slowest_file.c_str());
}

// Sets only the frequency, automatic inversion and an 8 MHz bandwidth; the other parameters stay
// as Transponder's constructor leaves them.
Transponder make_terrestrial(unsigned int frequency)
{
    Transponder transponder;
    transponder.frontend_parameters.frequency = frequency;
    transponder.frontend_parameters.inversion = INVERSION_AUTO;
    transponder.frontend_parameters.u.ofdm.bandwidth = BANDWIDTH_8_MHZ;
    return transponder;
}

void bench_scan()
{
    VirtualAdapterConfig config;
    config.add_adapter("DVB-T");
    // Only 506 MHz has a stream behind it. 514 MHz is never configured, which makes it the
    // frequency without signal, and the network table in the stream names just 506 MHz again.
    config.add_transponder("T506", "0", 506000000, "t.ts", {{"bit_rate", "2000000"}});
    Bytes stream = make_stream({{0x11, make_sdt(1, {{4164, "BBC ONE"}})},
                                {0x10, make_nit({make_terrestrial_descriptor(506000000)})}});
    VirtualAdapter adapter(config, {{"t.ts", stream}});
    DeviceManager devices;
    devices.initialise();
    Frontend& frontend = *devices.get_frontends().at(0);

    // One transponder that locks, then one that never does.
    std::vector<double> steps;
    Clock::time_point start = Clock::now();
    {
        ScanThread thread(frontend, {make_terrestrial(506000000), make_terrestrial(514000000)});
        // Step 0 is ignored because no transponder is done by then. The times are read only after
        // the join.
        thread.get_scanner().signal_progress.connect(
            [&](unsigned int step, unsigned int) { if (step > 0) steps.push_back(milliseconds_since(start)); });
        thread.start();
        thread.join(false);
    }
    // One time is expected for each transponder. Both count from the same start, so times of 300
    // and 2300 ms mean 300 ms with signal and 2000 ms without; with another number of steps the
    // split would mean nothing and no line is printed.
    if (steps.size() == 2)
    {
        printf("scan: transponder with signal %.0f ms, without signal %.0f ms\n", steps[0], steps[1] - steps[0]);
    }

    // Stop while the scanner waits for a lock that will not come.
    double stop_latency = 0;
    {
        // The order is reversed here: the frequency without signal comes first, so the scanner is
        // still waiting for its lock when the 200 ms are over.
        ScanThread thread(frontend, {make_terrestrial(514000000), make_terrestrial(506000000)});
        Clock::time_point stopped;
        thread.get_scanner().signal_complete.connect([&]() { stop_latency = milliseconds_since(stopped); });
        thread.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Set before join(true) asks for the stop, because the completion handler measures from
        // it.
        stopped = Clock::now();
        thread.join(true);
    }
    printf("scan: stop during a lock wait completes after %.0f ms\n", stop_latency);
}

}

int main()
{
    // Runs first and outside the try block, as it needs no adapter: its figures are printed even
    // where the scan has to be skipped.
    bench_tuning_files();
    try
    {
        bench_scan();
    }
    catch (const std::exception& exception)
    {
        printf("scan bench skipped: %s\n", exception.what());
        return 1;
    }
    return 0;
}
