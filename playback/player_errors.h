#ifndef QUIVA_PLAYBACK_PLAYER_ERRORS_H
#define QUIVA_PLAYBACK_PLAYER_ERRORS_H

#include <string>
#include <glib.h>
#include <glibmm/ustring.h>

#include "dvb/file_descriptor.h"

// The standard error of one player, read from the main loop while it runs:
// every byte goes on to ours, so the log keeps the player's lines as when it
// wrote there itself, and the last failure the player printed is kept to say
// why it stopped. GUI thread only.
class PlayerErrors
{
public:
    // Takes the read end of the player's standard error.
    explicit PlayerErrors(int fd);
    ~PlayerErrors();
    PlayerErrors(const PlayerErrors&) = delete;
    PlayerErrors& operator=(const PlayerErrors&) = delete;

    // Reads what has arrived, without waiting.
    void drain();
    // The last line the player printed as a failure, without its
    // "quiva-player (xine): " mark; empty when it printed none.
    const std::string& get_last_failure() const { return last_failure; }
    // The driver the player reported opening for "auto" ("none" when none
    // opened); empty when it reported none.
    const std::string& get_automatic_audio_driver() const { return automatic_audio_driver; }

private:
    static gboolean on_readable(gint fd, GIOCondition condition, gpointer data);
    // False once the player's end is closed.
    bool read_some();
    void take_lines();

    FileDescriptor fd;
    guint source;
    std::string partial;
    std::string last_failure;
    std::string automatic_audio_driver;
};

// Why a player that was not asked to stop has ended, for "The player has
// stopped: %1": the failure it printed last, else a signal that ended it or
// an exit status other than 0; empty for a plain end.
Glib::ustring describe_player_end(int wait_status, const std::string& last_failure);

#endif
