#ifndef QUIVA_PLAYBACK_PLAYER_CONTROL_H
#define QUIVA_PLAYBACK_PLAYER_CONTROL_H

#include <glibmm/main.h>
#include <sigc++/signal.h>
#include <string>

// Where a player that plays a file is, as it reports it.
struct PlaybackPosition
{
    int position_ms = 0;
    int length_ms = 0;
    bool paused = false;
};

// The GUI's end of a player's control socket: command lines out, position
// reports in (the lines are described in the player's control_command.h).
// Reports are read by a watch on the GTK main loop, which never waits for
// the player; lines that are no report are logged and skipped. Owns the
// descriptor. GTK main thread only.
class PlayerControl
{
public:
    explicit PlayerControl(int fd);
    ~PlayerControl();
    PlayerControl(const PlayerControl&) = delete;
    PlayerControl& operator=(const PlayerControl&) = delete;

    // Sends one command line; a full socket or a player that has gone drops
    // it with a log line.
    void send_command(const std::string& line);

    sigc::signal<void, const PlaybackPosition&>& signal_position() { return position_signal; }

private:
    bool on_readable(Glib::IOCondition condition);
    void handle_line(const std::string& line);

    int fd;
    std::string pending;
    sigc::connection watch;
    sigc::signal<void, const PlaybackPosition&> position_signal;
};

// The report a line gives; false for anything else.
bool parse_position_report(const std::string& line, PlaybackPosition& position);

#endif
