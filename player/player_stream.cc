#include "player/player_stream.h"

#include "player/automatic_audio.h"
#include "player/output.h"
#include "player/video_window.h"

#include <xine/xine_internal.h>

namespace {

const char* driver_id(const std::string& driver)
{
    return driver == "auto" ? nullptr : driver.c_str();
}

const char* text_of(bool value)
{
    return value ? "true" : "false";
}

}

PlayerStream::PlayerStream(xine_t* xine, VideoWindow& window, const std::string& video_driver,
                           const std::string& audio_driver)
    : xine(xine), video_port(nullptr), audio_port(nullptr), stream(nullptr),
      event_queue(nullptr), running(false), paused(false), live_stream(false)
{
    x11_visual_t visual = window.get_visual();
    video_port = xine_open_video_driver(xine, driver_id(video_driver), XINE_VISUAL_TYPE_X11, &visual);
    if (video_port == nullptr)
    {
        throw PlayerError(format_text("Failed to initialise video driver '%s'\n", video_driver.c_str()));
    }
    open_audio_driver(audio_driver);
    stream = xine_stream_new(xine, audio_port, video_port);
    event_queue = xine_event_new_queue(stream);
    xine_event_create_listener_thread(event_queue, &PlayerStream::on_event, this);
    xine_port_send_gui_data(video_port, XINE_GUI_SEND_DRAWABLE_CHANGED,
                            reinterpret_cast<void*>(window.get_window()));
    xine_port_send_gui_data(video_port, XINE_GUI_SEND_VIDEOWIN_VISIBLE, reinterpret_cast<void*>(1));
}

void PlayerStream::open_audio_driver(const std::string& audio_driver)
{
    if (audio_driver == "auto")
    {
        std::string chosen_id;
        audio_port = open_automatic_audio_driver(xine, chosen_id);
        print_report("Automatic audio driver '%s'\n", chosen_id.c_str());
    }
    else
    {
        audio_port = xine_open_audio_driver(xine, audio_driver.c_str(), nullptr);
    }
    if (audio_port == nullptr && audio_driver != "none")
    {
        audio_port = xine_open_audio_driver(xine, "none", nullptr);
        print_failure("Failed to initialise audio driver '%s', using '%s'\n", audio_driver.c_str(),
                      audio_port != nullptr ? "none" : "no audio");
    }
}

PlayerStream::~PlayerStream()
{
    xine_close(stream);
    if (!post_plugins.empty())
    {
        // A plugin still wired to the stream is only marked for disposal and
        // never freed: unwire the stream from them first.
        xine_post_wire_video_port(xine_get_video_source(stream), video_port);
        if (audio_port != nullptr)
        {
            xine_post_wire_audio_port(xine_get_audio_source(stream), audio_port);
        }
    }
    xine_event_dispose_queue(event_queue);
    xine_dispose(stream);
    for (xine_post_t* plugin : post_plugins)
    {
        xine_post_dispose(xine, plugin);
    }
    if (audio_port != nullptr)
    {
        xine_close_audio_driver(xine, audio_port);
    }
    xine_close_video_driver(xine, video_port);
}

void PlayerStream::on_event(void* user_data, const xine_event_t* event)
{
    if (event->type == XINE_EVENT_UI_PLAYBACK_FINISHED)
    {
        static_cast<PlayerStream*>(user_data)->running = false;
    }
}

void PlayerStream::open(const std::string& xine_mrl, const std::string& reported_mrl, bool live, int start_position)
{
    live_stream = live;
    if (live)
    {
        prepare_live_playback();
    }
    if (!xine_open(stream, xine_mrl.c_str()) || !xine_play(stream, start_position, 0))
    {
        throw PlayerError(format_text("Failed to open mrl '%s'\n", reported_mrl.c_str()));
    }

    if (live)
    {
        hold_live_start();
    }
}

void PlayerStream::hold_live_start()
{
    // Paused, but decoding and showing the first picture, as libxine's own
    // live buffer control starts; the second call lets the decoders run.
    _x_set_fine_speed(stream, XINE_SPEED_PAUSE);
    _x_set_fine_speed(stream, XINE_LIVE_PAUSE_ON);
}

void PlayerStream::prepare_live_playback()
{
    // Off normal speed libxine drops the sound unless told to play it faster
    // or slower; the player never saves the configuration.
    xine_cfg_entry_t entry;
    if (xine_config_lookup_entry(xine, "audio.synchronization.slow_fast_audio", &entry) && entry.num_value == 0)
    {
        entry.num_value = 1;
        xine_config_update_entry(xine, &entry);
    }
}

void PlayerStream::set_audio_stream(int stream_number)
{
    print_progress("Setting audio stream to %d\n", stream_number);
    set_parameter(XINE_PARAM_AUDIO_CHANNEL_LOGICAL, stream_number);
}

void PlayerStream::set_subtitle_stream(int stream_number)
{
    print_progress("Setting subtitle stream to %d\n", stream_number);
    set_parameter(XINE_PARAM_SPU_CHANNEL, stream_number);
}

void PlayerStream::set_mute_state(bool mute)
{
    print_progress("Setting mute state to %s\n", text_of(mute));
    set_parameter(XINE_PARAM_AUDIO_MUTE, mute ? 1 : 0);
}

void PlayerStream::set_volume(int volume)
{
    volume = volume < 0 ? 0 : volume > 200 ? 200 : volume;
    print_progress("Setting volume to %d\n", volume);
    set_parameter(XINE_PARAM_AUDIO_AMP_LEVEL, volume);
}

void PlayerStream::set_deinterlacer_state(bool deinterlace)
{
    print_progress("Setting deinterlacer state to %s\n", text_of(deinterlace));
    set_parameter(XINE_PARAM_VO_DEINTERLACE, deinterlace ? 1 : 0);
}

void PlayerStream::set_paused(bool pause)
{
    paused = pause;
    set_parameter(XINE_PARAM_SPEED, paused ? XINE_SPEED_PAUSE : XINE_SPEED_NORMAL);
}

bool PlayerStream::seek(int64_t milliseconds, bool relative)
{
    int position_ms = 0;
    int length_ms = 0;
    if (!get_position(position_ms, length_ms))
    {
        return false;
    }
    int64_t target_ms = relative ? position_ms + milliseconds : milliseconds;
    // A step stops short of the end: playback would finish and the player
    // end. A time is the caller's: the length is a guess early on.
    const int64_t last_ms = length_ms > 1000 ? length_ms - 1000 : 0;
    target_ms = target_ms < 0 ? 0 : relative && target_ms > last_ms ? last_ms : target_ms;
    print_progress("Seeking to %lld ms\n", static_cast<long long>(target_ms));
    if (!xine_play(stream, 0, static_cast<int>(target_ms)))
    {
        return false;
    }
    // xine_play plays at normal speed; a paused stream shows the new place
    // and stays paused.
    if (paused)
    {
        set_parameter(XINE_PARAM_SPEED, XINE_SPEED_PAUSE);
    }
    return true;
}

bool PlayerStream::seek_position(int share)
{
    if (live_stream || !xine_get_stream_info(stream, XINE_STREAM_INFO_SEEKABLE))
    {
        return false;
    }
    print_progress("Seeking to position %d of 65535\n", share);
    if (!xine_play(stream, share, 0))
    {
        return false;
    }
    if (paused)
    {
        set_parameter(XINE_PARAM_SPEED, XINE_SPEED_PAUSE);
    }
    return true;
}

bool PlayerStream::get_position(int& position_ms, int& length_ms)
{
    // libxine's file input calls a pipe seekable too.
    if (live_stream || !xine_get_stream_info(stream, XINE_STREAM_INFO_SEEKABLE))
    {
        return false;
    }
    int position_in_stream = 0;
    return xine_get_pos_length(stream, &position_in_stream, &position_ms, &length_ms) != 0;
}

void PlayerStream::set_live_speed(int fine_speed)
{
    if (!paused && xine_get_param(stream, XINE_PARAM_FINE_SPEED) != fine_speed)
    {
        set_parameter(XINE_PARAM_FINE_SPEED, fine_speed);
    }
}

void PlayerStream::set_parameter(int parameter, int value)
{
    xine_set_param(stream, parameter, value);
}

void PlayerStream::send_gui_data(int type, void* data)
{
    xine_port_send_gui_data(video_port, type, data);
}

xine_post_t* PlayerStream::create_post_plugin(const char* name)
{
    xine_audio_port_t* audio_targets[] = {audio_port, nullptr};
    xine_video_port_t* video_targets[] = {video_port, nullptr};
    xine_post_t* plugin = xine_post_init(xine, name, 0, audio_targets, video_targets);
    if (plugin != nullptr)
    {
        post_plugins.push_back(plugin);
    }
    return plugin;
}
