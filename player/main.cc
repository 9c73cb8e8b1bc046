// quiva-player: plays the stream named by its MRL into the GUI's video window
// and obeys the GUI's key-event commands until the stream ends.

#include "player/automatic_audio.h"
#include "player/command_line.h"
#include "player/driver_list.h"
#include "player/event_loop.h"
#include "player/held_pipe.h"
#include "player/live_playback.h"
#include "player/output.h"
#include "player/playback_control.h"
#include "player/player_stream.h"
#include "player/post_plugins.h"
#include "player/screensaver.h"
#include "player/video_window.h"
#include "player/xine_engine.h"

#include <X11/Xlib.h>
#include <glib.h>
#include <memory>
#include <string>

namespace {

void play(const PlayerArguments& arguments, Screensaver& screensaver)
{
    if (XInitThreads() == 0)
    {
        throw PlayerError("XInitThreads() failed\n");
    }
    // Declared in reverse order of the orderly end: the display outlives the
    // engine, the engine the stream, the held pipe the stream.
    std::unique_ptr<VideoWindow> window;
    if (arguments.audio_driver == "auto")
    {
        skip_jack_server_start_when_absent();
    }
    XineEngine engine;
    if (arguments.live_buffer)
    {
        engine.limit_read_ahead();
    }
    window = std::make_unique<VideoWindow>(arguments.window_id);
    std::unique_ptr<HeldPipe> pipe;
    PlayerStream stream(engine.get(), *window, arguments.video_driver, arguments.audio_driver);
    DualLanguage dual_language(stream);
    set_up_deinterlacing(stream, arguments.deinterlace_type.c_str());

    pipe = std::make_unique<HeldPipe>(arguments.mrl);
    LivePlayback live_playback(stream, *window, pipe->is_live());
    const std::string xine_mrl = pipe->get_xine_mrl() + (arguments.live_buffer ? "#demux:mpeg-ts" : "");
    stream.open(xine_mrl, arguments.mrl, pipe->is_live(), arguments.start_position);
    std::unique_ptr<PlaybackControl> control;
    if (arguments.control_fd >= 0 || arguments.start_ms > 0)
    {
        control = std::make_unique<PlaybackControl>(stream, arguments.control_fd, arguments.start_ms);
    }

    stream.set_audio_stream(arguments.audio_stream);
    stream.set_subtitle_stream(arguments.subtitle_stream);
    stream.set_mute_state(arguments.mute);
    stream.set_volume(arguments.volume);

    stream.set_running();
    if (arguments.inhibit_screensaver)
    {
        screensaver.set_inhibited(true);
    }
    else
    {
        g_debug("Not inhibiting the screensaver, as told");
    }
    run_event_loop(*window, stream, dual_language, live_playback, control.get());
    if (arguments.inhibit_screensaver)
    {
        screensaver.set_inhibited(false);
    }
}

}

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--list-drivers")
    {
        print_driver_list();
        return 0;
    }
    PlayerArguments arguments;
    if (!parse_arguments(argc, argv, arguments))
    {
        print_failure("Invalid number of parameters\n");
        return -1;
    }
    try
    {
        Screensaver screensaver;
        play(arguments, screensaver);
    }
    catch (const PlayerError& error)
    {
        print_failure("%s", error.what());
        return -1;
    }
    print_progress("Xine engine terminating normally\n");
    return 0;
}
