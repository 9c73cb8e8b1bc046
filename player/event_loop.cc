#include "player/event_loop.h"

#include "player/key_protocol.h"
#include "player/live_playback.h"
#include "player/playback_control.h"
#include "player/player_stream.h"
#include "player/video_window.h"

#include <xine/xineutils.h>

namespace {

void handle_event(XEvent& event, VideoWindow& window, PlayerStream& stream,
                  DualLanguage& dual_language)
{
    if (event.xany.window != window.get_window())
    {
        return;
    }
    switch (event.type)
    {
    case Expose:
        if (event.xexpose.count == 0)
        {
            stream.send_gui_data(XINE_GUI_SEND_EXPOSE_EVENT, &event);
        }
        break;
    case ConfigureNotify:
        window.set_size(event.xconfigure.width, event.xconfigure.height);
        break;
    case KeyPress:
        // Commands come as sent events; a real key press is the user's.
        if (event.xkey.send_event)
        {
            handle_key(event.xkey.keycode, event.xkey.state, stream, dual_language);
        }
        else
        {
            window.forward_key(event);
        }
        break;
    default:
        break;
    }
}

}

void run_event_loop(VideoWindow& window, PlayerStream& stream, DualLanguage& dual_language,
                    LivePlayback& live_playback, PlaybackControl* control)
{
    while (stream.is_running())
    {
        live_playback.update();
        if (control != nullptr)
        {
            control->update();
        }
        XEvent event;
        if (!window.next_event(event))
        {
            xine_usec_sleep(20000);
            continue;
        }
        handle_event(event, window, stream, dual_language);
    }
}
