#include "playback/engine.h"

#include "core/configuration.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "playback/player_program.h"
#include "playback/player_stops.h"

#include <csignal>
#include <glibmm/spawn.h>
#include <gtkmm/widget.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Xlib's macros clash with gtkmm's names, so X comes last.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

// The player's command tags (the state field of the key event).
const unsigned int volume_tag = 0xFFE0;
const unsigned int audio_tag = 0xFFE3;
const unsigned int subtitle_tag = 0xFFE4;

const char separator[] = "=================================================";

// trunc(volume x scale). The small bias keeps values such as 0.7 or 0.95,
// which a float holds just below their decimal value, on their own step.
int scale_volume(float volume, int scale)
{
    return static_cast<int>(static_cast<double>(volume) * scale + 1e-4);
}

unsigned long find_video_window(const Gtk::Widget& video_area)
{
    Glib::RefPtr<const Gdk::Window> window = video_area.get_window();
    return window ? GDK_WINDOW_XID(const_cast<GdkWindow*>(window->gobj())) : 0;
}

}

Engine::Engine(const Gtk::Widget& video_area, Configuration& configuration)
    : configuration(configuration), process_id(-1), mute_state(false), dual_language_mode(0), audio_stream(0),
      subtitle_stream(-1),
      volume(1.0f), video_window_id(find_video_window(video_area))
{
    if (video_window_id == 0)
    {
        throw Exception(_("Window ID was 0"));
    }
}

Engine::~Engine()
{
    stop();
}

void Engine::play(const Glib::ustring& path)
{
    fifo_path = path;
    g_debug("Engine::play(\"%s\")", fifo_path.c_str());

    const std::vector<std::string> arguments = {
        "quiva-player",
        Glib::ustring::compose("fifo://%1", fifo_path),
        std::to_string(video_window_id),
        configuration.get_string("video_driver"),
        configuration.get_string("audio_driver"),
        configuration.get_string("deinterlace_type"),
        mute_state ? "true" : "false",
        std::to_string(audio_stream),
        std::to_string(subtitle_stream),
        std::to_string(scale_volume(volume, 100)),
    };
    g_debug("%s", separator);
    for (const std::string& argument : arguments)
    {
        g_debug("> %s", argument.c_str());
    }
    g_debug("%s", separator);

    try
    {
        // The program to run goes first; the player still sees "quiva-player"
        // as its name.
        std::vector<std::string> program_and_arguments = {find_player_program()};
        program_and_arguments.insert(program_and_arguments.end(), arguments.begin(), arguments.end());
        Glib::Pid pid = 0;
        Glib::spawn_async("/tmp", program_and_arguments,
                          Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_DO_NOT_REAP_CHILD | Glib::SPAWN_FILE_AND_ARGV_ZERO,
                          sigc::slot<void>(), &pid);
        process_id = pid;
        g_debug("Spawned engine on pid %d", process_id);
    }
    catch (const Glib::Error& error)
    {
        g_debug("Failed to spawn engine: %s", error.what().c_str());
        if (process_id != -1)
        {
            stop();
        }
    }
}

void Engine::forget_process()
{
    Glib::spawn_close_pid(process_id);
    process_id = -1;
}

void Engine::stop()
{
    if (process_id == -1)
    {
        return;
    }
    g_debug("Quitting Engine");
    kill(process_id, SIGHUP);
    for (int poll = 1;; poll++)
    {
        const PlayerEnd end = poll_player_end(process_id, poll);
        if (end == PlayerEnd::GONE)
        {
            break;
        }
        usleep(PLAYER_POLL_MS * 1000);
        if (end == PlayerEnd::KILLED)
        {
            reap_killed_player(process_id);
            break;
        }
    }
    forget_process();
}

void Engine::stop(PlayerStops& stops)
{
    if (process_id == -1)
    {
        return;
    }
    g_debug("Quitting Engine");
    kill(process_id, SIGHUP);
    stops.add(process_id);
    forget_process();
}

bool Engine::is_running()
{
    if (process_id == -1)
    {
        return false;
    }
    if (waitpid(process_id, nullptr, WNOHANG | __WALL) == 0)
    {
        return true;
    }
    forget_process();
    return false;
}

void Engine::send_key(unsigned int keycode, unsigned int state)
{
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XKeyEvent event = {};
    event.display = display;
    event.window = video_window_id;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.time = CurrentTime;
    event.x = event.y = event.x_root = event.y_root = 1;
    event.state = state;
    event.keycode = keycode;
    event.same_screen = True;
    event.type = KeyPress;
    XSendEvent(display, video_window_id, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
    event.type = KeyRelease;
    XSendEvent(display, video_window_id, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
    // GDK flushes only when its main loop goes idle; the command should not wait.
    XFlush(display);
}

void Engine::set_mute_state(bool mute)
{
    const bool changed = mute != mute_state;
    mute_state = mute;
    if (changed && process_id != -1)
    {
        send_key('m', mute ? 0 : audio_tag);
    }
}

void Engine::set_volume(float new_volume)
{
    volume = new_volume;
    if (process_id != -1)
    {
        send_key('0' + scale_volume(volume, 10), volume_tag);
    }
}

void Engine::set_audio_stream(int index)
{
    const bool changed = index != audio_stream;
    audio_stream = index;
    if (changed && process_id != -1)
    {
        send_key('0' + index, audio_tag);
    }
}

void Engine::set_subtitle_stream(int index)
{
    const bool changed = index != subtitle_stream;
    subtitle_stream = index;
    if (changed && process_id != -1)
    {
        send_key('0' + index, subtitle_tag);
    }
}

void Engine::set_dual_language_state(int mode)
{
    const bool changed = mode != dual_language_mode;
    dual_language_mode = mode;
    if (changed && process_id != -1)
    {
        send_key('a', mode == 1 ? audio_tag : mode == 2 ? subtitle_tag : volume_tag);
    }
}
