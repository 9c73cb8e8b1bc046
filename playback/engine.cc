#include "playback/engine.h"

#include "core/configuration.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "playback/player_errors.h"
#include "playback/player_program.h"
#include "playback/player_stops.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <glib.h>
#include <glibmm/spawn.h>
#include <gtkmm/widget.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Xlib's macros clash with gtkmm's names, so X comes last.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

// The player's command tags (the state field of the key event).
const unsigned int volume_tag = 0xFFE0;
const unsigned int pause_tag = 0xFFE1;
const unsigned int audio_tag = 0xFFE3;
const unsigned int subtitle_tag = 0xFFE4;

// Where the player finds its control socket.
const int player_control_fd = 3;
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

Engine::Engine(const Gtk::Widget& video_area, Configuration& configuration, bool no_screensaver_inhibit,
               AudioDriverMemory* audio_memory)
    : configuration(configuration), no_screensaver_inhibit(no_screensaver_inhibit),
      audio_memory(audio_memory != nullptr ? *audio_memory : own_audio_memory), process_id(-1), mute_state(false), dual_language_mode(0), audio_stream(0), subtitle_stream(-1),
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
    spawn(make_arguments(Glib::ustring::compose("fifo://%1", fifo_path)), -1);
}

void Engine::play_file(const std::string& path, int start_ms)
{
    g_debug("Engine::play_file(\"%s\", %d)", path.c_str(), start_ms);
    start_file(path, start_ms, {Glib::ustring::compose("--start-time=%1", start_ms < 0 ? 0 : start_ms)});
}

void Engine::play_live_buffer(const std::string& path, int start_position)
{
    g_debug("Engine::play_live_buffer(\"%s\", %d)", path.c_str(), start_position);
    start_file(path, 0, {"--live-buffer", Glib::ustring::compose("--start-position=%1", start_position)});
}

void Engine::start_file(const std::string& path, int start_ms, const std::vector<std::string>& options)
{
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    {
        g_debug("Failed to spawn engine: no control socket: %s", strerror(errno));
        return;
    }
    control = std::make_unique<PlayerControl>(sockets[0]);
    control->signal_position().connect([this](const PlaybackPosition& reported) {
        position = reported;
        position_signal.emit(reported);
    });
    position = PlaybackPosition();
    position.position_ms = start_ms;
    file_path = path;
    std::vector<std::string> arguments = make_arguments(path);
    arguments.push_back(Glib::ustring::compose("--control-fd=%1", player_control_fd));
    arguments.insert(arguments.end(), options.begin(), options.end());
    spawn(arguments, sockets[1]);
    close(sockets[1]);
    if (process_id == -1)
    {
        control.reset();
    }
}

std::vector<std::string> Engine::make_arguments(const std::string& mrl) const
{
    std::vector<std::string> arguments = {
        "quiva-player",
        mrl,
        std::to_string(video_window_id),
        configuration.get_string("video_driver"),
        audio_memory.choose(configuration.get_string("audio_driver")),
        configuration.get_string("deinterlace_type"),
        mute_state ? "true" : "false",
        std::to_string(audio_stream),
        std::to_string(subtitle_stream),
        std::to_string(scale_volume(volume, 100)),
    };
    if (no_screensaver_inhibit)
    {
        arguments.push_back("--no-screensaver-inhibit");
    }
    return arguments;
}

// control_fd, when not -1, becomes the player's player_control_fd. The
// player keeps our standard input and output; its standard error is a pipe
// of ours (PlayerErrors). Nothing else of ours is passed on.
void Engine::spawn(const std::vector<std::string>& arguments, int control_fd)
{
    g_debug("%s", separator);
    for (const std::string& argument : arguments)
    {
        g_debug("> %s", argument.c_str());
    }
    g_debug("%s", separator);

    // The program to run goes first; the player still sees "quiva-player"
    // as its name.
    const std::string program = find_player_program();
    std::vector<gchar*> argv = {const_cast<gchar*>(program.c_str())};
    for (const std::string& argument : arguments)
    {
        argv.push_back(const_cast<gchar*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const gint source_fds[] = {control_fd};
    const gint target_fds[] = {player_control_fd};
    const gsize fd_count = control_fd == -1 ? 0 : 1;
    GPid pid = 0;
    GError* error = nullptr;
    const GSpawnFlags flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                       G_SPAWN_FILE_AND_ARGV_ZERO);
    gint error_fd = -1;
    end_reason.clear();
    if (!g_spawn_async_with_pipes_and_fds("/tmp", argv.data(), nullptr, flags, nullptr, nullptr, -1, -1, -1,
                                          source_fds, target_fds, fd_count, &pid, nullptr, nullptr, &error_fd,
                                          &error))
    {
        g_debug("Failed to spawn engine: %s", error->message);
        g_error_free(error);
        return;
    }
    errors = std::make_unique<PlayerErrors>(error_fd);
    process_id = pid;
    g_debug("Spawned engine on pid %d", process_id);
}

void Engine::forget_process()
{
    errors->drain();
    audio_memory.remember(errors->get_automatic_audio_driver());
    Glib::spawn_close_pid(process_id);
    process_id = -1;
    control.reset();
    errors.reset();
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
    int status = 0;
    const pid_t result = waitpid(process_id, &status, WNOHANG | __WALL);
    if (result == 0)
    {
        return true;
    }
    errors->drain();
    end_reason = result == process_id ? describe_player_end(status, errors->get_last_failure()) : Glib::ustring();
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

void Engine::send_command(const std::string& line)
{
    if (control && process_id != -1)
    {
        control->send_command(line);
    }
}

void Engine::set_paused(bool paused)
{
    send_command(paused ? "pause" : "resume");
}

void Engine::seek_to(int milliseconds)
{
    send_command(Glib::ustring::compose("seek-to %1", milliseconds < 0 ? 0 : milliseconds));
}

void Engine::seek_position(int share)
{
    send_command(Glib::ustring::compose("seek-position %1", share));
}

void Engine::freeze_live(bool frozen)
{
    if (process_id != -1 && !control)
    {
        send_key(' ', frozen ? pause_tag : volume_tag);
    }
}

void Engine::seek_by(int milliseconds)
{
    send_command(Glib::ustring::compose("seek-by %1", milliseconds));
}
