// Channel change on the virtual adapter with the lock delay at 0, so what
// remains is our own share and the broadcast's table repetition: the
// phases one by one (tune and lock, PAT, PMT), then start_display from the
// call to the first byte in the pipe, alternating between two transponders.
#include "bench/streaming/bench_support.h"

#include <cstdio>
#include <glib.h>

#include "dvb/buffer.h"
#include "dvb/demuxer.h"
#include "dvb/device_manager.h"
#include "dvb/frontend.h"
#include "streaming/frontend_thread.h"
#include "streaming/mpeg_stream.h"
#include "tests/support/streaming_context.h"
#include "tests/support/virtual_adapter.h"

namespace {

const uint32_t FREQUENCIES[2] = {578000000, 586000000};

// The demuxer lives only for this call, so each timed phase includes opening the device and
// setting the filter, and no filter carries over to the next phase. The mask 0xFF makes all eight
// bits of the table id count.
void read_section(const Glib::ustring& demux_path, int pid, int table_id, Buffer& section)
{
    Demuxer demuxer(demux_path);
    demuxer.set_filter(pid, table_id, 0xFF);
    demuxer.read_section(section, 5000);
}

}

int run_channel_change_benchmark(int changes)
{
    char pattern[] = "/tmp/quiva-bench-change-XXXXXX";
    const std::string folder = g_mkdtemp(pattern);
    // Set before the adapter, the device manager and the frontend thread exist, since changing the
    // environment is not safe once other threads may read it. What is written below HOME goes away
    // with the folder at the end.
    g_setenv("HOME", folder.c_str(), TRUE);
    generate_samples(folder + "/samples", 4);
    VirtualAdapterConfig config;
    config.add_adapter("DVB-T");
    config.add_transponder("T578", "0", FREQUENCIES[0], "T578.ts", {{"lock_delay_ms", "0"}});
    config.add_transponder("T586", "0", FREQUENCIES[1], "T586.ts", {{"lock_delay_ms", "0"}});
    VirtualAdapter adapter(config, {{"T578.ts", read_file_bytes(folder + "/samples/dvb-t/T578.ts")},
                                    {"T586.ts", read_file_bytes(folder + "/samples/dvb-t/T586.ts")}});
    DeviceManager devices;
    devices.initialise();
    Frontend& frontend = *devices.get_frontends().front();
    Channel channels[2] = {make_channel(1, "Quiva Eins", FREQUENCIES[0], 273),
                           make_channel(5, "Turk Quiva", FREQUENCIES[1], 289)};
    const Glib::ustring demux_path = frontend.get_adapter().get_path() + "/demux0";

    std::vector<double> tune, pat, pmt;
    for (int i = 0; i < changes; i++)
    {
        // Neighbouring passes use different frequencies (578 MHz for even i, 586 MHz for odd), so
        // a pass never tunes to the frequency of the one before.
        Channel& channel = channels[i % 2];
        auto start = std::chrono::steady_clock::now();
        frontend.tune_to(channel.transponder, 2000);
        tune.push_back(seconds_since(start));
        MpegStream stream;
        Buffer section;
        start = std::chrono::steady_clock::now();
        read_section(demux_path, 0, 0, section);
        pat.push_back(seconds_since(start));
        // The PAT gives the PID that the PMT read needs. This lookup falls between the two timings
        // and counts in neither.
        const int pmt_pid = stream.find_program_map_pid(section, channel.service_id);
        start = std::chrono::steady_clock::now();
        read_section(demux_path, pmt_pid, 2, section);
        stream.set_pmt(section, false);
        pmt.push_back(seconds_since(start));
    }

    std::vector<double> setup, first_data, total;
    {
        // The thread holds on to the context, so it is declared second and destroyed first. The
        // block ends both before the results are printed and the folder is removed.
        OwnStreamingContext streaming;
        FrontendThread thread(frontend, streaming.context);
        for (int i = 0; i < changes; i++)
        {
            Channel& channel = channels[(i + 1) % 2];
            const auto start = std::chrono::steady_clock::now();
            thread.stop_display();
            thread.start_display(channel);
            const auto ready = std::chrono::steady_clock::now();
            // The player opens the pipe once start_display has returned.
            PipeDrain drain(FrontendThread::get_fifo_path());
            // Gives up after 5000 sleeps of 1 ms, a little over 5 s. The sleep's coarseness stays
            // out of the figures because the drain notes the first byte's time itself.
            for (int waited = 0; !drain.has_data() && waited < 5000; waited++)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!drain.has_data())
            {
                fprintf(stderr, "no data in the pipe after change %d\n", i);
                // Skips all three lists, so a failed change leaves no partial entry and does not
                // alter the return value.
                continue;
            }
            // With ready at 40 ms and the first byte at 65 ms after start, the entries are 40, 25
            // and 65 ms. The medians are taken separately, so the printed ones need not add up.
            setup.push_back(std::chrono::duration<double>(ready - start).count());
            first_data.push_back(std::chrono::duration<double>(drain.get_first_byte_time() - ready).count());
            total.push_back(std::chrono::duration<double>(drain.get_first_byte_time() - start).count());
        }
        thread.stop_display();
    }
    printf("channel change, %d changes between two transponders, lock delay 0, medians in ms:\n", changes);
    printf("  phases: tune and lock %.1f, PAT %.1f, PMT %.1f\n", 1000 * median(tune), 1000 * median(pat),
           1000 * median(pmt));
    printf("  start_display: set-up (stop, pipe, tune, lock, PAT, PMT, filters) %.1f, first byte after "
           "return %.1f, call to first byte %.1f (max %.1f)\n",
           1000 * median(setup), 1000 * median(first_data), 1000 * median(total),
           1000 * (total.empty() ? 0 : *std::max_element(total.begin(), total.end())));
    const std::string command = "rm -rf '" + folder + "'";
    return system(command.c_str()) == 0 ? 0 : 1;
}
