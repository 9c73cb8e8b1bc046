#include "core/configuration.h"
#include "core/exception.h"
#include "core/options.h"
#include "playback/engine.h"
#include "playback/player_stops.h"
#include "tests/playback/slow_flush_mount.h"
#include "tests/support/log_capture.h"
#include "tests/support/child_process.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <glibmm/main.h>
#include <gtkmm/builder.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <sys/stat.h>
#include <unistd.h>

// Xlib's macros clash with gtkmm's and gtest's names, so X comes last.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

// The Engine with the real quiva-player (found on the search path, as in the
// installed program) and a real GTK video area on the test run's Xvfb.

namespace {

const std::string player_folder = QUIVA_BINARY_DIR "/player";

const char video_ui[] =
    "<interface><object class='GtkWindow' id='window_video'>"
    "<property name='default_width'>320</property><property name='default_height'>240</property>"
    "<child><object class='GtkDrawingArea' id='drawing_area_video'/></child>"
    "</object></interface>";

class GtkEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_playback";
        static char* args[] = {name, nullptr};
        static char** argv = args;
        kit = std::make_unique<Gtk::Main>(argc, argv);
    }

private:
    std::unique_ptr<Gtk::Main> kit;
};

const testing::Environment* const gtk_environment = testing::AddGlobalTestEnvironment(new GtkEnvironment);

void process_gtk_events()
{
    gdk_display_sync(gdk_display_get_default());
    while (Gtk::Main::events_pending())
    {
        Gtk::Main::iteration(false);
    }
}

// Listens on the video window through a connection of its own, as the player
// does, and reads the key events the Engine sends.
class KeyListener
{
public:
    explicit KeyListener(unsigned long window) : display(XOpenDisplay(nullptr))
    {
        XSelectInput(display, window, KeyPressMask | KeyReleaseMask);
        XSync(display, False);
    }
    ~KeyListener() { XCloseDisplay(display); }

    // "Press 57 ffe0" and "Release 57 ffe0" lines for what has arrived.
    std::vector<std::string> take_events()
    {
        XSync(display, False);
        usleep(100000);
        std::vector<std::string> events;
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            char text[64];
            snprintf(text, sizeof(text), "%s %u %x", event.type == KeyPress ? "Press" : "Release",
                     event.xkey.keycode, event.xkey.state);
            events.push_back(text);
        }
        return events;
    }

private:
    Display* display;
};

std::vector<std::string> key_pair(unsigned int keycode, unsigned int state)
{
    char press[64];
    char release[64];
    snprintf(press, sizeof(press), "Press %u %x", keycode, state);
    snprintf(release, sizeof(release), "Release %u %x", keycode, state);
    return {press, release};
}

std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string read_link(const std::string& path)
{
    char target[4096] = {};
    const ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
    return length > 0 ? std::string(target, length) : std::string();
}

// Reads the process's ignored-signal mask until SIGHUP is in it.
bool wait_until_hang_up_ignored(int pid)
{
    for (int i = 0; i < 100; i++)
    {
        const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
        const size_t at = status.find("SigIgn:\t");
        if (at != std::string::npos && (std::stoull(status.substr(at + 8, 16), nullptr, 16) & (1ull << (SIGHUP - 1))))
        {
            return true;
        }
        usleep(20000);
    }
    return false;
}

class EngineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        original_path = getenv("PATH");
        setenv("PATH", (player_folder + ":" + original_path).c_str(), 1);
        builder = Gtk::Builder::create_from_string(video_ui);
        builder->get_widget("window_video", window);
        window->show_all();
        process_gtk_events();
        char folder_template[] = "/tmp/quiva-engine-test-XXXXXX";
        folder = mkdtemp(folder_template);
        fifo = folder + "/quiva.fifo";
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        configuration.set_string("video_driver", "xshm");
        configuration.set_string("audio_driver", "none");
        configuration.set_string("deinterlace_type", "none");
    }

    void TearDown() override
    {
        setenv("PATH", original_path.c_str(), 1);
        window->hide();
        delete window;
        std::string output;
        run_program({"rm", "-rf", folder}, output);
    }

    Gtk::Widget& get_video_area()
    {
        Gtk::Widget* area = nullptr;
        builder->get_widget("drawing_area_video", area);
        return *area;
    }

    // The real player never ignores a hang-up; this stand-in on the search
    // path does, as a hung player would.
    void use_hung_player() { use_stand_in("trap '' HUP\nexec sleep 60\n"); }

    // A shell script on the search path in the real player's place.
    void use_stand_in(const std::string& script)
    {
        const std::string stand_in = folder + "/quiva-player";
        std::ofstream(stand_in) << "#!/bin/sh\n" << script;
        chmod(stand_in.c_str(), 0700);
        setenv("PATH", (folder + ":" + original_path).c_str(), 1);
    }

    // What a stop of it logs: 20 polls, the time-out, the kill.
    static std::vector<std::string> hung_player_stop_lines()
    {
        std::vector<std::string> lines = {"Quitting Engine"};
        for (int i = 0; i < 20; i++)
        {
            lines.push_back("Engine is still running, waiting for 100000 usec");
        }
        lines.insert(lines.end(), {"Timeout (2000000 usec) elapsed, exiting wait loop", "Killing engine",
                                   "Engine stop complete"});
        return lines;
    }

    unsigned long get_video_window_id()
    {
        return GDK_WINDOW_XID(get_video_area().get_window()->gobj());
    }

    std::string original_path;
    Configuration configuration;
    Glib::RefPtr<Gtk::Builder> builder;
    Gtk::Window* window = nullptr;
    std::string folder;
    std::string fifo;
};

}

TEST_F(EngineTest, NeedsTheVideoAreaWithItsWindow)
{
    // Never shown, so no X window exists for the area.
    Glib::RefPtr<Gtk::Builder> unshown = Gtk::Builder::create_from_string(
        "<interface><object class='GtkWindow' id='w'><child>"
        "<object class='GtkDrawingArea' id='drawing_area_video'/></child></object></interface>");
    Gtk::Widget* area = nullptr;
    unshown->get_widget("drawing_area_video", area);
    ASSERT_NE(nullptr, area);
    try
    {
        Engine engine(*area, configuration, false);
        ADD_FAILURE() << "no exception for an area without a window";
    }
    catch (const Exception& exception)
    {
        EXPECT_EQ("Window ID was 0", exception.what());
    }
}

TEST_F(EngineTest, StartsThePlayerWithTheStoredValuesAndTheConfiguredDrivers)
{
    configuration.set_string("deinterlace_type", "tvtime");
    KeyListener listener(get_video_window_id());
    LogCapture log;
    Engine engine(get_video_area(), configuration, false);
    engine.set_mute_state(true);
    engine.set_audio_stream(2);
    engine.set_subtitle_stream(3);
    engine.set_volume(0.95f);
    EXPECT_TRUE(listener.take_events().empty()) << "commands are sent only to a running player";

    engine.play(fifo);
    ASSERT_NE(-1, engine.get_process_id()) << log.text();

    const std::string id = std::to_string(get_video_window_id());
    const std::string rule(49, '=');
    const std::vector<std::string> arguments = {"quiva-player", "fifo://" + fifo, id, "xshm", "none",
                                                "tvtime", "true", "2", "3", "95"};
    std::vector<std::string> expected = {"Engine::play(\"" + fifo + "\")", rule};
    for (const std::string& argument : arguments)
    {
        expected.push_back("> " + argument);
    }
    expected.push_back(rule);
    expected.push_back("Spawned engine on pid " + std::to_string(engine.get_process_id()));
    EXPECT_EQ(expected, log.get_lines());

    // What the process really got, from the kernel's view of it.
    const std::string proc = "/proc/" + std::to_string(engine.get_process_id());
    std::string command_line;
    for (const std::string& argument : arguments)
    {
        command_line += argument + '\0';
    }
    EXPECT_EQ(command_line, read_file(proc + "/cmdline"));
    EXPECT_EQ("/tmp", read_link(proc + "/cwd"));
    EXPECT_EQ(player_folder + "/quiva-player", read_link(proc + "/exe"));
    EXPECT_TRUE(engine.is_running());
}

TEST_F(EngineTest, TellsThePlayerToLeaveTheScreensaverAloneOnlyWhenAsked)
{
    const struct
    {
        bool no_inhibit;
        std::string last_argument;
    } cases[] = {{false, "100"}, {true, "--no-screensaver-inhibit"}};
    for (const auto& test_case : cases)
    {
        SCOPED_TRACE(test_case.no_inhibit);
        Engine engine(get_video_area(), configuration, test_case.no_inhibit);
        engine.play(fifo);
        ASSERT_NE(-1, engine.get_process_id());
        const std::string command_line = read_file("/proc/" + std::to_string(engine.get_process_id()) + "/cmdline");
        const size_t start = command_line.rfind('\0', command_line.size() - 2);
        EXPECT_EQ(test_case.last_argument + '\0', command_line.substr(start + 1));
    }
}

TEST_F(EngineTest, SendsEachCommandAsKeyPressAndReleaseToTheVideoWindow)
{
    KeyListener listener(get_video_window_id());
    Engine engine(get_video_area(), configuration, false);
    engine.play(fifo);
    ASSERT_TRUE(engine.is_running());

    struct Step
    {
        std::function<void()> action;
        std::vector<std::string> events;
    };
    const std::vector<Step> steps = {
        {[&] { engine.set_volume(0.95f); }, key_pair(57, 0xFFE0)},
        {[&] { engine.set_volume(0.95f); }, key_pair(57, 0xFFE0)},
        {[&] { engine.set_volume(1.0f); }, key_pair(58, 0xFFE0)},
        {[&] { engine.set_volume(0.0f); }, key_pair(48, 0xFFE0)},
        {[&] { engine.set_volume(0.7f); }, key_pair(55, 0xFFE0)},
        {[&] { engine.set_mute_state(false); }, {}},
        {[&] { engine.set_mute_state(true); }, key_pair(109, 0)},
        {[&] { engine.set_mute_state(true); }, {}},
        {[&] { engine.set_mute_state(false); }, key_pair(109, 0xFFE3)},
        {[&] { engine.set_audio_stream(2); }, key_pair(50, 0xFFE3)},
        {[&] { engine.set_audio_stream(2); }, {}},
        {[&] { engine.set_subtitle_stream(-1); }, {}},
        {[&] { engine.set_subtitle_stream(3); }, key_pair(51, 0xFFE4)},
        {[&] { engine.set_subtitle_stream(-1); }, key_pair(47, 0xFFE4)},
        {[&] { engine.set_dual_language_state(0); }, {}},
        {[&] { engine.set_dual_language_state(1); }, key_pair(97, 0xFFE3)},
        {[&] { engine.set_dual_language_state(2); }, key_pair(97, 0xFFE4)},
        {[&] { engine.set_dual_language_state(0); }, key_pair(97, 0xFFE0)},
    };
    for (size_t i = 0; i < steps.size(); i++)
    {
        steps[i].action();
        EXPECT_EQ(steps[i].events, listener.take_events()) << "step " << i;
    }
}

TEST_F(EngineTest, APlayerThatEndsOnHangUpIsReapedWithoutAKill)
{
    Engine engine(get_video_area(), configuration, false);
    engine.play(fifo);
    const int pid = engine.get_process_id();
    ASSERT_TRUE(engine.is_running());
    LogCapture log;
    engine.stop();

    EXPECT_EQ(-1, engine.get_process_id());
    EXPECT_FALSE(engine.is_running());
    EXPECT_EQ("Quitting Engine", log.get_lines().front()) << log.text();
    EXPECT_TRUE(log.has("Engine has terminated normally")) << log.text();
    EXPECT_LE(log.count("Engine is still running, waiting for 100000 usec"), 3) << log.text();
    EXPECT_FALSE(log.has("Killing engine")) << log.text();
    EXPECT_EQ("Engine stop complete", log.get_lines().back());
    EXPECT_EQ(-1, kill(pid, 0)) << "the player must be gone and reaped";
}

TEST_F(EngineTest, APlayerThatIgnoresTheHangUpIsKilledAfterTwoSeconds)
{
    use_hung_player();
    Engine engine(get_video_area(), configuration, false);
    engine.play(fifo);
    const int pid = engine.get_process_id();
    ASSERT_TRUE(engine.is_running());
    ASSERT_TRUE(wait_until_hang_up_ignored(pid)) << "the stand-in never ignored SIGHUP";
    LogCapture log;
    engine.stop();

    EXPECT_EQ(hung_player_stop_lines(), log.get_lines());
    EXPECT_EQ(-1, engine.get_process_id());
    EXPECT_EQ(-1, kill(pid, 0)) << "the player must be gone and reaped";
}

TEST_F(EngineTest, AKilledPlayerThatDiesSlowlyIsReapedByTheMainLoopWhenItEnds)
{
    SlowFlushMount mount(folder + "/mount", 3000);
    if (!mount.is_mounted())
    {
        GTEST_SKIP() << "FUSE is not available here";
    }
    // Holds a file of the stalled mount open: its death waits for the flush.
    const std::string stand_in = folder + "/quiva-player";
    std::ofstream(stand_in) << "#!/bin/sh\ntrap '' HUP\nexec 3<" << mount.get_file() << "\nexec sleep 60\n";
    chmod(stand_in.c_str(), 0700);
    setenv("PATH", (folder + ":" + original_path).c_str(), 1);
    Engine engine(get_video_area(), configuration, false);
    engine.play(fifo);
    const int pid = engine.get_process_id();
    ASSERT_TRUE(wait_until_hang_up_ignored(pid)) << "the stand-in never ignored SIGHUP";
    const std::string held = "/proc/" + std::to_string(pid) + "/fd/3";
    for (int i = 0; i < 100 && read_link(held) != mount.get_file(); i++)
    {
        usleep(20000);
    }
    ASSERT_EQ(mount.get_file(), read_link(held));
    engine.stop();

    EXPECT_EQ(-1, engine.get_process_id());
    const std::string entry = "/proc/" + std::to_string(pid);
    EXPECT_EQ(0, access(entry.c_str(), F_OK)) << "stop waited for the player's death";
    for (int i = 0; i < 200 && access(entry.c_str(), F_OK) == 0; i++)
    {
        Glib::MainContext::get_default()->iteration(false);
        usleep(50000);
    }
    EXPECT_NE(0, access(entry.c_str(), F_OK)) << "the player stayed behind as a zombie:\n"
                                               << read_file(entry + "/status");
}

// The program's own stop: the main loop goes on while the player ends.
TEST_F(EngineTest, AStopThroughPlayerStopsReturnsAtOnceAndEndsAHungPlayerFromTheMainLoop)
{
    use_hung_player();
    Engine engine(get_video_area(), configuration, false);
    engine.play(fifo);
    const int pid = engine.get_process_id();
    ASSERT_TRUE(wait_until_hang_up_ignored(pid)) << "the stand-in never ignored SIGHUP";
    LogCapture log;
    {
        PlayerStops stops;
        engine.stop(stops);
        EXPECT_EQ(-1, engine.get_process_id());
        EXPECT_EQ(0, kill(pid, 0)) << "the stop waited for the player to end";
        ASSERT_EQ(1u, stops.get_pending());
        for (int waited = 0; waited < 5000 && stops.get_pending() > 0; waited += 10)
        {
            g_main_context_iteration(nullptr, FALSE);
            usleep(10000);
        }
        EXPECT_EQ(0u, stops.get_pending());
    }
    EXPECT_EQ(hung_player_stop_lines(), log.get_lines());
    EXPECT_EQ(-1, kill(pid, 0)) << "the player must be gone and reaped";
}

TEST_F(EngineTest, AMissingPlayerIsLoggedAndLeavesTheEngineIdle)
{
    setenv("PATH", folder.c_str(), 1);
    KeyListener listener(get_video_window_id());
    LogCapture log;
    Engine engine(get_video_area(), configuration, false);
    engine.play(fifo);

    EXPECT_EQ(-1, engine.get_process_id());
    EXPECT_FALSE(engine.is_running());
    const std::string last = log.get_lines().back();
    EXPECT_EQ(0u, last.find("Failed to spawn engine: ")) << log.text();
    EXPECT_FALSE(log.has("Spawned engine on pid -1"));

    engine.set_volume(0.5f);
    engine.set_mute_state(true);
    EXPECT_TRUE(listener.take_events().empty());
    const size_t logged = log.get_lines().size();
    engine.stop();
    EXPECT_EQ(logged, log.get_lines().size()) << "stop without a player does nothing";
}

TEST_F(EngineTest, APlayerThatEndsByItselfIsForgottenSoStopSignalsNothing)
{
    Engine engine(get_video_area(), configuration, false);
    engine.play(folder + "/missing.fifo");
    ASSERT_NE(-1, engine.get_process_id());
    bool running = true;
    for (int i = 0; i < 200 && running; i++)
    {
        usleep(50000);
        running = engine.is_running();
    }
    ASSERT_FALSE(running) << "the player cannot open the missing FIFO and must end";
    EXPECT_EQ(-1, engine.get_process_id());
    LogCapture log;
    engine.stop();
    EXPECT_TRUE(log.get_lines().empty()) << log.text();
}

// A player that stops by itself says why: the failure it printed, or the
// signal or status that ended it. Its lines still reach our standard error.
TEST_F(EngineTest, APlayerThatStopsByItselfLeavesItsReason)
{
    const struct
    {
        const char* name;
        const char* stand_in; // none: the real player
        const char* video_driver;
        std::string reason;
    } cases[] = {
        {"unknown video driver", nullptr, "no-such-driver", "Failed to initialise video driver 'no-such-driver'"},
        {"crash", "kill -SEGV $$\n", "xshm", "Segmentation fault (signal 11)"},
        {"failure status", "exit 3\n", "xshm", "it ended with status 3"},
        {"plain end", "exit 0\n", "xshm", ""},
        {"last failure without a newline", "printf 'quiva-player (xine): one\\nquiva-player (xine): two' >&2; exit 1\n",
         "xshm", "two"},
    };
    for (const auto& test_case : cases)
    {
        SCOPED_TRACE(test_case.name);
        if (test_case.stand_in != nullptr)
        {
            use_stand_in(test_case.stand_in);
        }
        configuration.set_string("video_driver", test_case.video_driver);
        const std::string passed_on = folder + "/stderr";
        fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        const int file = open(passed_on.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
        Engine engine(get_video_area(), configuration, false);
        engine.play(fifo);
        ASSERT_NE(-1, engine.get_process_id());
        for (int i = 0; i < 500 && engine.is_running(); i++)
        {
            g_main_context_iteration(nullptr, FALSE);
            usleep(20000);
        }
        dup2(saved, STDERR_FILENO);
        close(saved);
        ASSERT_FALSE(engine.is_running());
        EXPECT_EQ(test_case.reason, engine.get_end_reason().raw());
        if (test_case.stand_in == nullptr)
        {
            EXPECT_NE(std::string::npos, read_file(passed_on).find("quiva-player (xine): " + test_case.reason + "\n"))
                << read_file(passed_on);
        }
    }
}
