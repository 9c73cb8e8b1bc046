#ifndef QUIVA_PLAYER_PLAYBACK_CONTROL_H
#define QUIVA_PLAYER_PLAYBACK_CONTROL_H

#include "player/control_channel.h"

#include <cstdint>

class PlayerStream;

// Serves the control channel on the main thread: acts on each command line
// that has arrived and, every quarter second, reports where a seekable
// stream plays. Commands that cannot apply (a seek in a live stream) are
// refused like unknown ones. A start time is sought once libxine's guess of
// the stream's length has settled: its transport stream demuxer turns times
// into places by the rate it has seen, and right after the open it has seen
// almost none (a time asked for then lands anywhere, or past the end).
// Nothing is reported before that seek.
class PlaybackControl
{
public:
    // fd -1: no control channel, only the start time.
    PlaybackControl(PlayerStream& stream, int fd, int start_ms);

    // Called on every pass of the event loop.
    void update();

private:
    void handle_line(const std::string& line);
    void report();
    void seek_to_start(int64_t now_ms);

    PlayerStream& stream;
    ControlChannel channel;
    int64_t next_report_ms;
    int start_ms;          // -1 once sought
    int last_length_ms;    // the length last read while waiting to seek
    int64_t start_give_up_ms;
};

#endif
