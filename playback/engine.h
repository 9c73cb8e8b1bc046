#ifndef QUIVA_PLAYBACK_ENGINE_H
#define QUIVA_PLAYBACK_ENGINE_H

#include "playback/audio_driver_memory.h"
#include "playback/player_control.h"

#include <glibmm/ustring.h>
#include <memory>
#include <vector>

namespace Gtk
{
class Widget;
}

// The GUI's handle on one run of quiva-player. Starts it on the display
// FIFO, or on a recording, with the stored choices on its command line,
// forwards later choices as synthetic key events to the video window, and
// ends it with a hang-up and, 2 s later, a kill. A recording's player also
// gets a control socket: pause, resume and seeks go to it, and its position
// reports come back on the main loop (signal_position).
//
// Owned by the main window, used only on the GTK main thread with the GDK
// lock held. Owns no thread; `stop` blocks for up to about 2.1 s. Asks the
// player to leave the screensaver alone under --no-screensaver-inhibit. The
// player's standard error comes through the main loop to ours, and keeps
// what the player last said of a failure (get_end_reason).
class Configuration;
class PlayerErrors;
class PlayerStops;

class Engine
{
public:
    // The player draws into the video area's X window. Throws Exception
    // "Window ID was 0" when the area has no window yet (the main window
    // creates an Engine only while it is visible). The drivers and the
    // deinterlacer are read from configuration at each play; with
    // no_screensaver_inhibit the player leaves the screensaver alone. What
    // a player opened for the audio driver "auto" is kept in audio_memory,
    // which may outlive the Engine (the Engine's own when null), and given
    // to later players in place of "auto".
    Engine(const Gtk::Widget& video_area, Configuration& configuration, bool no_screensaver_inhibit,
           AudioDriverMemory* audio_memory = nullptr);
    // Stops the player if one runs.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Starts the player on "fifo://" + fifo_path. A failure to start is only
    // logged; the Engine then stays idle.
    void play(const Glib::ustring& fifo_path);
    // Starts the player on a file, from start_ms on, with a control socket.
    // A failure to start is only logged, as for play.
    void play_file(const std::string& path, int start_ms);
    // The live buffer's file, which grows while it plays, from a share of
    // its length (0 to 65535). The player ends where it catches up.
    void play_live_buffer(const std::string& path, int start_position);
    // Hang-up, up to 21 polls 100 ms apart, then a kill. No effect when idle.
    // A player that has not died 100 ms after the kill is reaped by the main
    // loop when it does.
    void stop();
    // The same without waiting: the hang-up now, the rest from the main
    // loop through stops; the Engine is idle at once.
    void stop(PlayerStops& stops);
    // Whether the player still runs; forgets a player that has ended, so that
    // a later stop signals no process id that may have been reused.
    bool is_running();
    // Why the player that is_running found ended, in its own words or how it
    // ended (describe_player_end); empty for a plain end or before one.
    const Glib::ustring& get_end_reason() const { return end_reason; }

    // Each setter stores its value; while a player runs it also sends the
    // command (volume always, the others only when the value changed).
    void set_mute_state(bool mute);
    void set_volume(float volume);          // 0.0 to 1.0
    void set_audio_stream(int index);
    void set_subtitle_stream(int index);     // -1 for none
    void set_dual_language_state(int mode);  // 0 both, 1 left, 2 right

    // Only while a file plays (play_file); otherwise nothing is sent.
    void set_paused(bool paused);
    void seek_to(int milliseconds);
    void seek_by(int milliseconds);
    // To a share of the file's length, 0 to 65535.
    void seek_position(int share);
    // Holds the picture of the live pipe, or lets it go; only while the
    // pipe plays.
    void freeze_live(bool frozen);
    // The player's reports while a file plays; the last one is kept.
    sigc::signal<void, const PlaybackPosition&>& signal_position() { return position_signal; }
    const PlaybackPosition& get_position() const { return position; }
    bool is_playing_file() const { return control != nullptr; }
    // The file last given to play_file or play_growing_file.
    const std::string& get_file() const { return file_path; }

    // -1 while no player runs.
    int get_process_id() const { return process_id; }

private:
    void send_key(unsigned int keycode, unsigned int state);
    void send_command(const std::string& line);
    void forget_process();
    std::vector<std::string> make_arguments(const std::string& mrl) const;
    void spawn(const std::vector<std::string>& arguments, int control_fd);
    void start_file(const std::string& path, int start_ms, const std::vector<std::string>& options);

    Configuration& configuration;
    const bool no_screensaver_inhibit;
    AudioDriverMemory own_audio_memory;
    AudioDriverMemory& audio_memory;
    int process_id;
    bool mute_state;
    int dual_language_mode;
    int audio_stream;
    int subtitle_stream;
    float volume;
    Glib::ustring fifo_path;
    std::string file_path;
    unsigned long video_window_id;
    std::unique_ptr<PlayerControl> control;
    std::unique_ptr<PlayerErrors> errors;
    Glib::ustring end_reason;
    PlaybackPosition position;
    sigc::signal<void, const PlaybackPosition&> position_signal;
};

#endif
