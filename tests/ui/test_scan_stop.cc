#include "dvb/frontend.h"
#include "managers/core.h"
#include "managers/scheduled_recording_streams.h"
#include "tests/ui/ui_fixture.h"
#include "tests/ui/wizard_driver.h"
#include "ui/scan_dialog.h"
#include "ui/widgets.h"

#include <gdk/gdk.h>

// Ending a scan from the GUI thread while the scan thread reports, and what
// the tuners do around a scan: live TV, recordings and the schedule. The
// fixture's GDK lock aborts on a deadlock instead of hanging.

namespace {

class ScanAndTuners : public UiFixture
{
protected:
    void SetUp() override
    {
        set_up("dvb-t");
        if (HasFatalFailure())
        {
            return;
        }
        wizard = &require_derived_widget<ScanDialog>(get_builder(), "window_scan_wizard", core());
        wizard->show();
        ASSERT_TRUE(choose_file(get_builder(), "file_chooser_button_scan", get_samples("dvb-t") + "/initial-tuning"));
    }

    // The channel list with ids, as the channel manager holds it after a save.
    void store_sample_channels()
    {
        core().get_channel_manager().set_channels(import_samples("dvb-t"), core().get_connection());
    }

    // What the main window does with the display requests.
    void follow_display_requests()
    {
        core().get_events().signal_event().connect([this](const CoreEvent& event) {
            ChannelManager& channels = core().get_channel_manager();
            if (event.kind == EventKind::DISPLAY_REQUESTED)
            {
                core().get_stream_manager().start_display(channels.get_channel_by_id(event.channel_id));
            }
            else if (event.kind == EventKind::DISPLAY_STOP_REQUESTED)
            {
                core().get_stream_manager().stop_display();
            }
        });
    }

    void close_by_window_manager()
    {
        GdkEvent* event = gdk_event_new(GDK_DELETE);
        // gdk_event_free drops a reference to the event's window, so the event is given one of its
        // own; otherwise the wizard's window would lose one it still needs.
        event->any.window = GDK_WINDOW(g_object_ref(wizard->get_window()->gobj()));
        event->any.send_event = TRUE;
        gtk_main_do_event(event);
        gdk_event_free(event);
    }

    ScanDialog* wizard = nullptr;
};

}

TEST_F(ScanAndTuners, StopCancelCloseAndDestroyWhileServicesArriveEndTheScan)
{
    enum Ending { STOP, CLOSE, HIDE };
    const char* names[] = {"stop", "close", "hide"};
    for (int round = 0; round < 15; round++)
    {
        const Ending ending = Ending(round % 3);
        SCOPED_TRACE(std::string(names[ending]) + " in round " + std::to_string(round));
        if (!wizard->get_visible() || is_shown(get_builder(), "button_scan_wizard_add"))
        {
            wizard->hide();
            wizard->show();
        }
        const int starts = log.count("Starting frontend thread");
        click(get_builder(), "button_scan_wizard_next");
        ASSERT_TRUE(wizard->is_scanning());
        // Early rounds end before the first service, later ones among them.
        if (round >= 3)
        {
            ASSERT_TRUE(wait_until([this, round]() { return read_results(get_builder()).size() >= size_t(round % 6 + 1); }));
        }
        switch (ending)
        {
        case STOP:
            click(get_builder(), "button_scan_stop");
            EXPECT_TRUE(is_shown(get_builder(), "button_scan_wizard_add"));
            break;
        case CLOSE:
            close_by_window_manager();
            EXPECT_FALSE(wizard->get_visible());
            EXPECT_TRUE(read_results(get_builder()).empty());
            break;
        case HIDE:
            wizard->hide();
            break;
        }
        EXPECT_FALSE(wizard->is_scanning());
        // Once the frontend threads the scan stopped have ended.
        EXPECT_TRUE(wait_until([&]() { return log.count("Starting frontend thread") > starts; }));
        EXPECT_EQ(starts + 1, log.count("Starting frontend thread"));
        // Nothing the thread said before the join shows up afterwards.
        const size_t rows = read_results(get_builder()).size();
        pump(300);
        EXPECT_EQ(rows, read_results(get_builder()).size());
    }

    // The program's end while a scan runs.
    wizard->hide();
    wizard->show();
    click(get_builder(), "button_scan_wizard_next");
    ASSERT_TRUE(wait_until([this]() { return !read_results(get_builder()).empty(); }));
    const int starts = log.count("Starting frontend thread");
    delete wizard;
    EXPECT_TRUE(wait_until([&]() { return log.count("Starting frontend thread") > starts; }));
    EXPECT_EQ(starts + 1, log.count("Starting frontend thread"));
}

// The scan leaves the tuner on another transponder, a stopped one even
// while the tuner still reports the last that locked; the picture comes
// back on the channel's own either way.
TEST_F(ScanAndTuners, LiveTvComesBackOnItsTransponderAfterTheScan)
{
    store_sample_channels();
    follow_display_requests();
    std::vector<std::string> errors;
    int displays_started = 0;
    core().get_events().signal_event().connect([&](const CoreEvent& event) {
        if (event.kind == EventKind::ERROR || event.kind == EventKind::DISPLAY_FAILED)
        {
            errors.push_back(event.text.raw());
        }
        displays_started += event.kind == EventKind::DISPLAY_STARTED ? 1 : 0;
    });
    Channel& shown = core().get_channel_manager().get_channels().front();
    ASSERT_EQ(578000000u, shown.get_transponder_frequency());
    StreamManager& streams = core().get_stream_manager();
    for (const char* ending : {"complete", "stop while tuning 586 MHz"})
    {
        SCOPED_TRACE(ending);
        const int shown_before = displays_started;
        streams.start_display(shown);
        ASSERT_TRUE(wait_until([&]() { return displays_started > shown_before; }));
        const int started = displays_started;
        if (!wizard->get_visible() || is_shown(get_builder(), "button_scan_wizard_add"))
        {
            wizard->hide();
            wizard->show();
        }
        const int tuned = log.count("Frontend::tune_to(586000000)");
        click(get_builder(), "button_scan_wizard_next");
        if (std::string(ending) == "complete")
        {
            ASSERT_TRUE(wait_until([this]() { return is_shown(get_builder(), "button_scan_wizard_add"); }));
        }
        else
        {
            ASSERT_TRUE(wait_until([&]() { return log.count("Frontend::tune_to(586000000)") > tuned; }));
            click(get_builder(), "button_scan_stop");
        }
        // The display is set up again on its tuner's own thread.
        ASSERT_TRUE(wait_until([&]() { return displays_started > started; }));
        EXPECT_EQ(std::vector<std::string>(), errors);
        EXPECT_EQ(shown.channel_id, streams.get_display_channel().channel_id);
        EXPECT_EQ(578000000u, core().get_device_manager().get_frontends().front()->get_frontend_parameters().frequency);
    }
}

TEST_F(ScanAndTuners, AScheduledRecordingDueDuringTheScanStartsWhenItEnds)
{
    store_sample_channels();
    Channel& channel = core().get_channel_manager().get_channels().at(1);
    click(get_builder(), "button_scan_wizard_next");
    ASSERT_TRUE(wizard->is_scanning());

    ScheduledRecording recording;
    recording.description = "Held";
    recording.channel_id = channel.channel_id;
    recording.start_time = time(nullptr) - 60;
    recording.duration = 600;
    core().get_scheduled_recording_manager().set_scheduled_recording(recording);
    // The minute tick, inside the wizard's loop.
    core().check_scheduled_recordings();
    EXPECT_FALSE(core().get_stream_manager().is_recording());
    EXPECT_TRUE(log.has("Scheduled recordings are held"));

    ASSERT_TRUE(wait_until([this]() { return is_shown(get_builder(), "button_scan_wizard_add"); }));
    EXPECT_FALSE(core().get_scheduled_recording_manager().is_held());
    EXPECT_TRUE(core().get_stream_manager().is_recording(channel));
}

// A recording would lose its data while the scan has the tuners.
TEST_F(ScanAndTuners, AScanIsRefusedWhileSomethingIsRecording)
{
    store_sample_channels();
    Channel& channel = core().get_channel_manager().get_channels().front();
    core().get_stream_manager().start_recording(channel);
    note_recordings();
    const int stops = log.count_containing("Stopping frontend thread");
    click(get_builder(), "button_scan_wizard_next");
    EXPECT_EQ("Please stop all recordings before scanning", get_label_text(get_builder(), "label_scan_message"));
    EXPECT_FALSE(wizard->is_scanning());
    EXPECT_TRUE(core().get_stream_manager().is_recording(channel));
    EXPECT_EQ(stops, log.count_containing("Stopping frontend thread"));
    core().get_stream_manager().stop_recording(channel);
}
