#ifndef QUIVA_PLAYER_PLAYER_STREAM_H
#define QUIVA_PLAYER_PLAYER_STREAM_H

#include <atomic>
#include <string>
#include <vector>
#include <xine.h>

class VideoWindow;

// The one libxine stream with its two output ports, its event queue and the
// listener that notices the end of playback. Setters print one progress line
// each. Destruction releases everything in libxine's order: the stream is
// closed and unwired from the post plugins, then queue, stream, post plugins
// and the drivers.
class PlayerStream
{
public:
    // Throws PlayerError when the video driver cannot be opened. An audio
    // driver that cannot be opened is replaced by libxine's "none" driver:
    // libxine crashes on a pipe read by a stream without an audio port.
    PlayerStream(xine_t* xine, VideoWindow& window, const std::string& video_driver,
                 const std::string& audio_driver);
    ~PlayerStream();
    PlayerStream(const PlayerStream&) = delete;
    PlayerStream& operator=(const PlayerStream&) = delete;

    // Opens xine_mrl and plays from the start; failures name reported_mrl.
    // A live stream is left held at its start (LivePlayback lets it go), and
    // its sound keeps playing at the clock follower's speeds.
    // A file may start at a share of its length (0 to 65535) instead.
    void open(const std::string& xine_mrl, const std::string& reported_mrl, bool live, int start_position = 0);

    void set_audio_stream(int stream_number);
    void set_subtitle_stream(int stream_number);
    void set_mute_state(bool mute);
    void set_volume(int volume);
    void set_deinterlacer_state(bool deinterlace);
    void set_paused(bool paused);
    bool is_paused() const { return paused; }
    // To a time from the start, or by a step from where it plays (a step
    // stays within the stream); a pause stays a pause. False, and nothing done, when the
    // stream cannot seek (a live one).
    bool seek(int64_t milliseconds, bool relative);
    // To a share of the length (0 to 65535): a place in bytes, which in a
    // file that grows a time guessed from the rate is not.
    bool seek_position(int share);
    // Where it plays and how long it is, in ms; false when libxine cannot say
    // or the stream cannot seek.
    bool get_position(int& position_ms, int& length_ms);
    // The clock follower's speed for a live stream (and the end of its start
    // hold), applied unless paused (and again after a pause, at the next call).
    void set_live_speed(int fine_speed);

    void send_gui_data(int type, void* data);
    // The stream keeps the plugin wired until it is disposed, so the plugin
    // is released only after the stream.
    xine_post_t* create_post_plugin(const char* name);

    // Set just before the event loop; cleared by the listener thread when
    // libxine reports that playback has finished.
    void set_running() { running = true; }
    bool is_running() const { return running; }

    xine_stream_t* get_stream() const { return stream; }
    xine_video_port_t* get_video_port() const { return video_port; }
    xine_audio_port_t* get_audio_port() const { return audio_port; }

private:
    void open_audio_driver(const std::string& audio_driver);
    void prepare_live_playback();
    void hold_live_start();
    void set_parameter(int parameter, int value);
    static void on_event(void* user_data, const xine_event_t* event);

    xine_t* xine;
    xine_video_port_t* video_port;
    xine_audio_port_t* audio_port;
    xine_stream_t* stream;
    xine_event_queue_t* event_queue;
    std::vector<xine_post_t*> post_plugins;
    std::atomic<bool> running;
    bool paused;
    bool live_stream;
};

#endif
