#include "core/configuration.h"
#include "dvb/device_manager.h"
#include "playback/engine.h"
#include "streaming/frontend_thread.h"
#include "streaming/stream_manager.h"
#include "tests/support/child_process.h"
#include "tests/support/sample_tuner.h"
#include "tests/support/streaming_context.h"

#include <cstdlib>
#include <gdkmm/pixbuf.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>
#include <gtkmm/builder.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <set>
#include <unistd.h>

// Watching a channel from end to end, as the main window does it: sample
// multiplexes on the virtual tuner, the stream manager filling the display
// pipe, and the Engine running the real player into a GTK video area.

namespace {

const char video_ui[] =
    "<interface><object class='GtkWindow' id='window_video'>"
    "<property name='default_width'>384</property><property name='default_height'>288</property>"
    "<child><object class='GtkDrawingArea' id='drawing_area_video'/></child>"
    "</object></interface>";

void pump_events(int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 10)
    {
        while (Gtk::Main::events_pending())
        {
            Gtk::Main::iteration(false);
        }
        usleep(10000);
    }
}

// Share of pixels that are clearly not black, and how many coarse colours.
struct PictureSummary
{
    double lit_share = 0;
    size_t colours = 0;
};

PictureSummary summarise(const Glib::RefPtr<Gdk::Pixbuf>& picture)
{
    PictureSummary summary;
    std::set<int> colours;
    size_t lit = 0;
    const int channels = picture->get_n_channels();
    for (int y = 0; y < picture->get_height(); y++)
    {
        const guint8* row = picture->get_pixels() + y * picture->get_rowstride();
        for (int x = 0; x < picture->get_width(); x++)
        {
            const guint8* p = row + x * channels;
            if (p[0] + p[1] + p[2] > 96)
            {
                lit++;
            }
            colours.insert((p[0] >> 5) << 6 | (p[1] >> 5) << 3 | (p[2] >> 5));
        }
    }
    summary.lit_share = double(lit) / (picture->get_width() * picture->get_height());
    summary.colours = colours.size();
    return summary;
}

class WatchChannel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = Glib::build_filename(Glib::get_tmp_dir(), "quiva-watch-XXXXXX");
        ASSERT_NE(nullptr, mkdtemp(&folder[0]));
        // The display pipe lives in ~/.quiva: give this test its own.
        old_home = getenv("HOME");
        setenv("HOME", folder.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", old_home.c_str(), 1);
        std::string output;
        run_program({"rm", "-rf", folder}, output);
    }

    std::string folder;
    std::string old_home;
};

}

TEST_F(WatchChannel, PictureOfTheChosenServiceAppearsInTheVideoArea)
{
    SampleTuner tuner(folder);
    std::vector<Channel>& channels = tuner.get_channels();
    ASSERT_FALSE(channels.empty());
    Channel& channel = channels.front();

    int argc = 1;
    char name[] = "test_gui";
    char* args[] = {name, nullptr};
    char** argv = args;
    Gtk::Main kit(argc, argv);
    const std::string path = getenv("PATH");
    setenv("PATH", (QUIVA_BINARY_DIR "/player:" + path).c_str(), 1);
    OwnStreamingContext streaming;
    streaming.configuration.set_string("video_driver", "xshm");
    streaming.configuration.set_string("audio_driver", "none");

    DeviceManager devices;
    devices.initialise();
    ASSERT_EQ(1u, devices.get_frontends().size());
    StreamManager streams;
    streams.create(devices.get_frontends(), streaming.context);
    streams.start();
    streams.start_display(channel);
    ASSERT_TRUE(streams.has_display_stream());

    Glib::RefPtr<Gtk::Builder> builder = Gtk::Builder::create_from_string(video_ui);
    Gtk::Window* window = nullptr;
    builder->get_widget("window_video", window);
    window->show_all();
    pump_events(200);
    Gtk::Widget* area = nullptr;
    builder->get_widget("drawing_area_video", area);

    PictureSummary summary;
    {
        Engine engine(*area, streaming.configuration, false);
        engine.play(FrontendThread::get_fifo_path());
        for (int waited = 0; waited < 15000 && (summary.lit_share < 0.5 || summary.colours <= 20); waited += 500)
        {
            pump_events(500);
            Glib::RefPtr<Gdk::Pixbuf> picture = Gdk::Pixbuf::create(
                Glib::RefPtr<Gdk::Drawable>(area->get_window()), 0, 0, area->get_width(), area->get_height());
            summary = summarise(picture);
            if (const char* shots = getenv("QUIVA_SCREENSHOT_DIR"))
            {
                picture->save(std::string(shots) + "/watch_channel.png", "png");
            }
        }
        EXPECT_TRUE(engine.is_running());
    }
    streams.stop_display();
    streams.stop();
    setenv("PATH", path.c_str(), 1);
    delete window;

    // The generator's picture: a moving colour pattern under the channel name.
    EXPECT_GT(summary.lit_share, 0.5);
    EXPECT_GT(summary.colours, 20u);
}
