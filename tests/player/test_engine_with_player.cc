/*
 * Checks the Engine from several sides at once: screenshots of the GTK drawing area, the progress
 * lines the player prints, the positions the Engine reports and the player's command line in
 * /proc. The player inherits the search path and standard output from the test process, so both
 * have to be set up before play() is called. GtkVideo comes first in each test, since the video
 * area has no X window until GTK runs and the window is shown. Waiting for a report also has to
 * keep the GTK main loop turning.
 */
#include "core/configuration.h"
#include "playback/engine.h"
#include "playback/player_drivers.h"
#include "tests/player/player_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <gtkmm/builder.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <gdk/gdkx.h>

// The GUI's Engine driving the real player into a GTK video area: the
// picture appears and the commands the Engine sends take effect.

namespace {

// The ids are the ones GtkVideo looks up, and the default size equals that of the default test
// stream.
const char video_ui[] =
    "<interface><object class='GtkWindow' id='window_video'>"
    "<property name='default_width'>320</property><property name='default_height'>240</property>"
    "<child><object class='GtkDrawingArea' id='drawing_area_video'/></child>"
    "</object></interface>";

// Reads to the end of the file instead of asking for its size, which also works for files in
// /proc, whose size is given as 0. A file that cannot be opened yields an empty string.
std::string read_whole_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The player writes to the standard output it inherits from the GUI; a file
// stands in for ours while the Engine starts it.
class InheritedOutput
{
public:
    explicit InheritedOutput(const std::string& path) : path(path) {}

    // Points descriptor 1 at the file and keeps the real output in saved. Flushing first keeps
    // text the test has already printed out of the capture.
    void start_capture()
    {
        fflush(stdout);
        saved = dup(STDOUT_FILENO);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    // Can follow right after the player's start: the child has its own copy of the descriptor and
    // goes on writing to the file, while the test's messages go to the real output again.
    void end_capture()
    {
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    // Searches the whole file every time, so a text that was already there counts at once. Callers
    // wait for words that have not been printed before.
    bool wait_for(const std::string& text, int timeout_ms) const
    {
        for (int waited = 0; waited < timeout_ms; waited += 50)
        {
            if (read_whole_file(path).find(text) != std::string::npos)
            {
                return true;
            }
            usleep(50000);
        }
        return false;
    }
    std::string text() const { return read_whole_file(path); }

private:
    std::string path;
    int saved = -1;
};

// GTK with a window whose video area the player draws into, the player
// program of this build on the path, and drivers for Xvfb.
class GtkVideo
{
public:
    // kit takes argc and argv by reference, so both are members declared ahead of it. path is
    // copied before setenv changes the variable and serves to restore it.
    GtkVideo() : argc(1), argv(args), kit(argc, argv), path(getenv("PATH"))
    {
        setenv("PATH", (QUIVA_BINARY_DIR "/player:" + path).c_str(), 1);
        configuration.set_string("video_driver", "xshm");
        configuration.set_string("audio_driver", "none");
        configuration.set_string("deinterlace_type", "standard");
        builder = Gtk::Builder::create_from_string(video_ui);
        builder->get_widget("window_video", window);
        window->show_all();
        // Handles the events that showing the window caused, so that the drawing area is ready
        // when a test asks for its X id.
        iterate();
        builder->get_widget("drawing_area_video", area);
    }
    ~GtkVideo()
    {
        setenv("PATH", path.c_str(), 1);
        // gtkmm leaves a top-level window made by a Builder to the caller. It goes here, while
        // kit, a member destroyed only after this body, still keeps GTK set up.
        delete window;
    }
    static void iterate()
    {
        while (Gtk::Main::events_pending())
        {
            // false means not to block when nothing is pending, so iterate returns as soon as the
            // queue is empty.
            Gtk::Main::iteration(false);
        }
    }
    // Valid only after the constructor has shown the window; an unrealized widget has no GDK
    // window to ask.
    unsigned long get_xid() const { return GDK_WINDOW_XID(area->get_window()->gobj()); }

    // Writable arrays with a closing null pointer, like the argv that main receives, because GTK
    // may edit the list.
    char name[12] = "test_player";
    char* args[2] = {name, nullptr};
    int argc;
    char** argv;
    Gtk::Main kit;
    std::string path;
    Configuration configuration;
    Glib::RefPtr<Gtk::Builder> builder;
    Gtk::Window* window = nullptr;
    Gtk::Widget* area = nullptr;
};

}

TEST(EngineWithPlayer, ShowsThePictureAndPassesTheCommandsOn)
{
    GtkVideo gtk;
    Gtk::Widget* area = gtk.area;
    // Looks at the drawing area over a second X connection, so the screenshots show what the
    // server has and not what GTK believes.
    TestWindow video(ExistingWindow{gtk.get_xid()});

    TemporaryFolder folder;
    PipeWriter writer(folder.get_path() + "/quiva.fifo", make_test_stream(folder.get_path(), "libx264", 30));
    InheritedOutput output(folder.get_path() + "/player.out");
    {
        // The block ends the Engine, and with it the player, before the last check reads how the
        // player finished.
        Engine engine(*area, gtk.configuration, false);
        // Set before there is a player, so the volume has to reach it at its start: 0.95 must come
        // out as 95.
        engine.set_volume(0.95f);
        output.start_capture();
        engine.play(writer.get_fifo_path());
        output.end_capture();
        ASSERT_TRUE(engine.is_running());
        // The newline in the text makes sure the line is complete before it is read.
        ASSERT_TRUE(output.wait_for("Setting volume to 95\n", 10000)) << output.text();
        EXPECT_TRUE(wait_for_colour_bars(video, 8000));

        engine.set_mute_state(true);
        engine.set_subtitle_stream(1);
        engine.set_subtitle_stream(-1);
        engine.set_audio_stream(1);
        // The volume comes last on purpose: the commands are expected in order, so once its line
        // is there the four before it have been printed too.
        engine.set_volume(0.5f);
        ASSERT_TRUE(output.wait_for("Setting volume to 50\n", 5000)) << output.text();
        const std::string text = output.text();
        // The cut falls behind the prefix of the line about volume 95, so get_progress_lines no
        // longer recognises that line and returns only what followed it. The wait above guarantees
        // that find succeeds.
        const std::string after_start = text.substr(text.find("Setting volume to 95\n"));
        EXPECT_EQ((std::vector<std::string>{"Setting mute state to true",
                                            "Setting subtitle stream to 1", "Setting subtitle stream to -1",
                                            "Setting audio stream to 1", "Setting volume to 50"}),
                  get_progress_lines(after_start));
        EXPECT_TRUE(engine.is_running());
    }
    EXPECT_EQ(std::string::npos, output.text().find("terminating normally"))
        << "the Engine ends the player with a hang-up, not through the orderly end";
}

namespace {

// Runs the main loop until a report satisfies accept or timeout_ms pass.
bool wait_for_report(Engine& engine, const std::function<bool(const PlaybackPosition&)>& accept, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 20)
    {
        GtkVideo::iterate();
        if (engine.is_running() && accept(engine.get_position()))
        {
            return true;
        }
        usleep(20000);
    }
    return false;
}

}

TEST(EngineWithPlayer, PlaysARecordingFromAPlaceAndSeeksAndPausesIt)
{
    GtkVideo gtk;
    TestWindow video(ExistingWindow{gtk.get_xid()});
    TemporaryFolder folder;
    // A '#' and a '%' in the name: libxine reads both as MRL syntax.
    const std::string made = make_test_stream(folder.get_path(), "mpeg2video", 40, "testsrc");
    const std::string recording = folder.get_path() + "/News #1 - 100% - Sat.mpeg";
    // Source and target lie in the same folder, so a plain rename is enough.
    ASSERT_EQ(0, rename(made.c_str(), recording.c_str()));
    Engine engine(*gtk.area, gtk.configuration, false);
    int reports = 0;
    engine.signal_position().connect([&](const PlaybackPosition&) { reports++; });
    // Starts 20 s into a recording of 40 s. The wait below asks for more than 20.5 s within about
    // 15 s, which playing from the beginning would not reach, so it shows that the place was
    // honoured and that playback moves on.
    engine.play_file(recording, 20000);
    ASSERT_TRUE(engine.is_playing_file());
    EXPECT_TRUE(wait_for_report(engine, [](const PlaybackPosition& p) { return p.position_ms > 20500; }, 15000))
        << engine.get_position().position_ms;
    EXPECT_NEAR(40000, engine.get_position().length_ms, 1500);
    EXPECT_TRUE(wait_for_moving_picture(video, first_picture_timeout_ms));

    // From a little beyond 20.5 s, ten seconds back leads to about 11 s. The range from 9 to 13 s
    // leaves room for the time played meanwhile and for a seek that lands on a nearby key frame.
    engine.seek_by(-10000);
    EXPECT_TRUE(wait_for_report(
        engine, [](const PlaybackPosition& p) { return p.position_ms > 9000 && p.position_ms < 13000; }, 5000))
        << engine.get_position().position_ms;
    engine.set_paused(true);
    EXPECT_TRUE(wait_for_report(engine, [](const PlaybackPosition& p) { return p.paused; }, 5000));
    // Sought while paused: the report has to show the new place, within 1.5 s, and the pause still
    // in force.
    engine.seek_to(30000);
    EXPECT_TRUE(wait_for_report(
        engine, [](const PlaybackPosition& p) { return p.paused && abs(p.position_ms - 30000) < 1500; }, 5000))
        << engine.get_position().position_ms;
    engine.set_paused(false);
    EXPECT_TRUE(wait_for_report(engine, [](const PlaybackPosition& p) { return !p.paused; }, 5000));
    EXPECT_GT(reports, 5);
    engine.stop();
    EXPECT_FALSE(engine.is_playing_file());
}

namespace {

// The player's command line as the Engine gave it.
std::vector<std::string> player_arguments(int process_id)
{
    // In cmdline a NUL ends each argument, so "a\0b\0" gives two. An empty argument is kept as an
    // empty string, which holds the later indexes in place. A process that has gone gives an empty
    // list.
    const std::string text = read_whole_file("/proc/" + std::to_string(process_id) + "/cmdline");
    std::vector<std::string> arguments;
    for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
    {
        arguments.push_back(text.substr(start, end - start));
    }
    return arguments;
}

// Counts from the program name at 0: stream, window and video driver come before it, in the order
// start_player uses as well.
const size_t audio_driver_argument = 4;

}

// Each channel change starts a new player; looking for an audio output again
// in each costs what the first look cost, so "auto" is looked up once.
TEST(EngineWithPlayer, GivesLaterPlayersTheAudioDriverThatAutoOpened)
{
    GtkVideo gtk;
    // Replaces the "none" that GtkVideo has set, before the Engine starts a player.
    gtk.configuration.set_string("audio_driver", "auto");
    TestWindow video(ExistingWindow{gtk.get_xid()});
    TemporaryFolder folder;
    const std::string stream = make_test_stream(folder.get_path(), "mpeg2video", 60);
    // One FIFO for each player, since a writer serves its stream once and then closes. The later
    // two wait in open until their player comes, while all three read the same file.
    PipeWriter first(folder.get_path() + "/first.fifo", stream);
    PipeWriter second(folder.get_path() + "/second.fifo", stream);
    PipeWriter third(folder.get_path() + "/third.fifo", stream);
    // Declared outside the block so that it outlives the first Engine and can be handed to the
    // second.
    AudioDriverMemory memory;
    {
        Engine engine(*gtk.area, gtk.configuration, false, &memory);
        engine.play(first.get_fifo_path());
        ASSERT_TRUE(engine.is_running());
        // Guards the index in the next line, as the list is empty if the process has already
        // ended.
        ASSERT_LT(audio_driver_argument, player_arguments(engine.get_process_id()).size());
        EXPECT_EQ("auto", player_arguments(engine.get_process_id())[audio_driver_argument]);
        // A picture means the audio driver was opened and reported.
        ASSERT_TRUE(wait_for_colour_bars(video, first_picture_timeout_ms));
        engine.stop();
    }
    // Getting "auto" back would mean that nothing was remembered. Which driver it is depends on
    // the machine, so the test checks that libxine lists it instead of expecting a certain name.
    const std::string remembered = memory.choose("auto");
    ASSERT_NE("auto", remembered) << "the first player reported no audio driver";
    const std::vector<std::string> audio_drivers = list_player_drivers().audio;
    EXPECT_TRUE(remembered == "none" ||
                std::find(audio_drivers.begin(), audio_drivers.end(), remembered) != audio_drivers.end())
        << remembered;

    // A new Engine, as after time shift, with the same memory.
    Engine engine(*gtk.area, gtk.configuration, false, &memory);
    engine.play(second.get_fifo_path());
    ASSERT_TRUE(engine.is_running());
    // Compares with the driver the first player reported, so a second "auto" on the command line
    // fails here.
    EXPECT_EQ(remembered, player_arguments(engine.get_process_id())[audio_driver_argument]);
    EXPECT_TRUE(wait_for_moving_picture(video, first_picture_timeout_ms));

    // A driver chosen by name is passed as it is.
    engine.stop();
    // Changed while the Engine exists: the next play() has to pick up the new setting, and the
    // remembered driver must not take its place.
    gtk.configuration.set_string("audio_driver", "file");
    engine.play(third.get_fifo_path());
    ASSERT_TRUE(engine.is_running());
    EXPECT_EQ("file", player_arguments(engine.get_process_id())[audio_driver_argument]);
}
