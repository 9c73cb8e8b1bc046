// How long the window stops answering: the longest gap between two ticks of
// a 5 ms high-priority probe on the GTK main loop while the real main window
// changes channels on a virtual tuner that takes 2 s to lock, while it
// changes to a channel without signal and back, and while the minute's work
// saves and prunes 10,000 channels with 300 guide events each. Needs an X
// display and a session bus: run it as ./run runs the tests, in a private
// session (tests/support/own-display dbus-run-session -- ...).
#include "core/common.h"
#include "managers/auto_record.h"
#include "managers/core.h"
#include "tests/streaming/service_mux.h"
#include "tests/support/database_test_support.h"
#include "tests/support/virtual_adapter.h"
#include "ui/actions.h"
#include "ui/main_window.h"
#include "ui/minute_work.h"
#include "ui/ui_file.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <functional>
#include <gdk/gdk.h>
#include <glibmm/miscutils.h>
#include <memory>
#include <gtkmm/main.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t NO_SIGNAL_FREQUENCY = 594000000;

// The longest time between two probe ticks since the last reset.
class GapProbe
{
public:
    GapProbe() { source = g_timeout_add_full(G_PRIORITY_HIGH, 5, &GapProbe::on_tick, this, nullptr); }
    ~GapProbe() { g_source_remove(source); }
    void reset()
    {
        longest = 0;
        last = g_get_monotonic_time();
    }
    double get_longest_ms() const { return longest / 1000.0; }

private:
    static int on_tick(void* data)
    {
        GapProbe& probe = *static_cast<GapProbe*>(data);
        const int64_t now = g_get_monotonic_time();
        probe.longest = std::max(probe.longest, now - probe.last);
        probe.last = now;
        return TRUE;
    }

    unsigned int source;
    int64_t last = g_get_monotonic_time();
    int64_t longest = 0;
};

// Runs the main loop as gtk_main does (the GDK lock released while it
// polls) until done() holds or timeout_ms pass.
bool run_until(const std::function<bool()>& done, int timeout_ms)
{
    const int64_t end = g_get_monotonic_time() + timeout_ms * 1000LL;
    while (!done() && g_get_monotonic_time() < end)
    {
        gdk_threads_leave();
        g_main_context_iteration(nullptr, TRUE);
        gdk_threads_enter();
    }
    return done();
}

// Changes to each channel in turn as a click in the guide does, waiting for
// its news; the longest gap over all of them.
double change_channels(Core& core, GapProbe& probe, const std::vector<unsigned int>& order, int& answered)
{
    int news = 0;
    sigc::connection connection = core.get_events().signal_event().connect([&news](const CoreEvent& event) {
        news += event.kind == EventKind::DISPLAY_STARTED || event.kind == EventKind::DISPLAY_FAILED ? 1 : 0;
    });
    probe.reset();
    answered = 0;
    for (unsigned int channel_id : order)
    {
        const int before = news;
        core.get_events().post(EventKind::DISPLAY_REQUESTED, channel_id);
        answered += run_until([&] { return news > before; }, 10000) ? 1 : 0;
        // The player starts on the news; let it.
        run_until([] { return false; }, 300);
    }
    connection.disconnect();
    return probe.get_longest_ms();
}

// Channels 1 to count, each with events guide events of that version; only
// the first changed channels get the new version.
void add_guides(ChannelManager& channels, unsigned int count, int events, int version, unsigned int changed)
{
    const time_t first = convert_to_utc_time(time(nullptr) / 1800 * 1800 - 3600);
    for (unsigned int i = 1; i <= count; i++)
    {
        Channel* channel = channels.find_channel(i);
        if (channel == nullptr)
        {
            Channel added;
            added.channel_id = i;
            added.name = "Channel " + std::to_string(i);
            added.transponder.frontend_type = FE_OFDM;
            added.transponder.frontend_parameters.frequency = NO_SIGNAL_FREQUENCY + 8000000 * (1 + i % 20);
            added.service_id = static_cast<int>(i);
            channels.add_channel(added);
            channel = channels.find_channel(i);
        }
        for (int e = 0; e < events && i <= changed; e++)
        {
            EpgEvent event;
            event.channel_id = i;
            event.event_id = e + 1;
            event.version_number = version;
            event.start_time = first + e * 1800;
            event.duration = 1800;
            event.texts.push_back({0, 0, "eng", "Programme " + std::to_string(e % 50), "",
                                   "What happens in programme " + std::to_string(e % 50)});
            channel->epg_events.add(event);
        }
    }
}

// The minute's work as the program runs it, its first tick at once; how
// long it took on the worker goes to done_s.
double minute_save(Core& core, GapProbe& probe, double& done_s)
{
    AutoRecord auto_record(core);
    MinuteWork work(core, auto_record);
    probe.reset();
    const int64_t start = g_get_monotonic_time();
    work.start();
    // The work is done once the worker has nothing left and the guide is saved.
    run_until([&core] { return !core.get_background_work().is_busy() && !core.get_channel_manager().is_dirty(); },
              120000);
    done_s = (g_get_monotonic_time() - start) / 1e6;
    run_until([] { return false; }, 200);
    return probe.get_longest_ms();
}

int run(int argc, char** argv)
{
    TemporaryFolder home;
    g_setenv("HOME", home.get_path().c_str(), TRUE);
    g_setenv("PATH", (QUIVA_BINARY_DIR "/player:" + Glib::getenv("PATH")).c_str(), TRUE);
    VirtualAdapterConfig config;
    config.add_adapter("DVB-T");
    const std::map<std::string, std::string> keys = {{"lock_delay_ms", "2000"}, {"bit_rate", "4000000"}};
    config.add_transponder("T1", "0", T1_FREQUENCY, "t1.ts", keys);
    config.add_transponder("T2", "0", T2_FREQUENCY, "t2.ts", keys);
    VirtualAdapter adapter(config, {{"t1.ts", make_t1_mux(160)}, {"t2.ts", make_t2_mux(160)}});

    gdk_threads_init();
    Gtk::Main kit(argc, argv);
    gdk_threads_enter();
    {
        Core core(Options(), home.file("quiva.db"));
        core.initialise_database({});
        core.start();
        Configuration& configuration = core.get_configuration();
        configuration.set_string("video_driver", "xshm");
        configuration.set_string("audio_driver", "none");
        ChannelManager& channels = core.get_channel_manager();
        channels.add_channel(make_channel(1, "One", T1_FREQUENCY, 101));
        channels.add_channel(make_channel(2, "Two", T2_FREQUENCY, 201));
        channels.add_channel(make_channel(3, "No signal", NO_SIGNAL_FREQUENCY, 301));
        configuration.set_int("last_channel", 1);

        std::unique_ptr<Actions> actions;
        Glib::RefPtr<Gtk::Builder> builder =
            load_ui_file(QUIVA_SOURCE_DIR "/glade/quiva.ui", [&actions](const Glib::RefPtr<Gtk::Builder>& loaded) {
                actions.reset(new Actions(loaded));
            });
        MainWindow& window = require_derived_widget<MainWindow>(builder, "window_main", core, *actions);
        GapProbe probe;
        window.show();
        run_until([&core] { return core.get_stream_manager().has_display_stream(); }, 5000);
        run_until([] { return false; }, 3000);

        int answered = 0;
        const double lock = change_channels(core, probe, {2, 1, 2, 1, 2, 1}, answered);
        printf("channel changes, 2 s lock (%d of 6 answered): longest main-loop gap %.1f ms\n", answered, lock);
        const double no_signal = change_channels(core, probe, {3, 1, 3, 1}, answered);
        printf("to a channel without signal and back (%d of 4 answered): longest main-loop gap %.1f ms\n", answered,
               no_signal);

        double done_s = 0;
        add_guides(channels, ChannelManager::MAX_CHANNELS, 300, 1, ChannelManager::MAX_CHANNELS);
        double gap = minute_save(core, probe, done_s);
        printf("minute's work, first save of %u channels x 300 events: longest main-loop gap %.1f ms (done after "
               "%.1f s)\n", ChannelManager::MAX_CHANNELS, gap, done_s);
        add_guides(channels, ChannelManager::MAX_CHANNELS, 300, 2, 1);
        gap = minute_save(core, probe, done_s);
        printf("minute's work, one guide of them changed: longest main-loop gap %.1f ms (done after %.1f s)\n", gap,
               done_s);
        add_guides(channels, ChannelManager::MAX_CHANNELS, 300, 3, ChannelManager::MAX_CHANNELS);
        gap = minute_save(core, probe, done_s);
        printf("minute's work, every guide changed: longest main-loop gap %.1f ms (done after %.1f s)\n", gap,
               done_s);
        delete &window;
        actions.reset();
    }
    gdk_threads_leave();
    return 0;
}

}

namespace {

// The virtual tuners take the DVBv5 tuning ioctls only through the
// adapter's preload library loaded first; without it every change would
// fail to tune, and the figures would be of failures.
void run_with_preload(char** argv)
{
    const std::string preload = std::string(QUIVA_BINARY_DIR) + "/tools/virtual-dvb/libquiva-virtual-dvb-preload.so";
    const char* loaded = getenv("LD_PRELOAD");
    if (loaded != nullptr && std::string(loaded).find(preload) != std::string::npos)
    {
        return;
    }
    setenv("LD_PRELOAD", (loaded != nullptr && *loaded != '\0' ? preload + ":" + loaded : preload).c_str(), 1);
    execv("/proc/self/exe", argv);
    fprintf(stderr, "bench_main_loop: cannot start again with %s: %s\n", preload.c_str(), strerror(errno));
    exit(2);
}

}

int main(int argc, char** argv)
{
    run_with_preload(argv);
    try
    {
        return run(argc, argv);
    }
    catch (const Glib::Exception& exception)
    {
        fprintf(stderr, "bench_main_loop: %s\n", exception.what().c_str());
    }
    catch (const std::exception& exception)
    {
        fprintf(stderr, "bench_main_loop: %s\n", exception.what());
    }
    return 2;
}
