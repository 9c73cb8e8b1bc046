#ifndef QUIVA_PLAYER_CONTROL_COMMAND_H
#define QUIVA_PLAYER_CONTROL_COMMAND_H

#include <cstdint>
#include <string>

// The commands of the control channel that --control-fd names: one line of
// text each, for what a key event cannot carry (a time). The lines are
//   "pause", "resume", "seek-to <ms>", "seek-by <+/-ms>",
//   "seek-position <share>"
// with decimal milliseconds, and a share of the stream's length from 0 to
// 65535 (a place in bytes: the live buffer's times are the GUI's). The player answers on the same channel with
//   "position <ms> <length ms> playing|paused"
// a few times a second while it plays a stream it can seek in. Anything else
// is refused with a line on standard error; the player plays on.
struct ControlCommand
{
    enum Kind
    {
        none, // not a command
        pause,
        resume,
        seek_to, // value: the time from the start, in ms
        seek_by, // value: the step, in ms, negative backwards
        seek_position, // value: the share of the length, 0 to 65535
    };
    Kind kind = none;
    int64_t value = 0;
};

// The longest line a command may take, without its newline.
const size_t longest_control_line = 64;

// The command a line (without its newline) asks for.
ControlCommand decode_control_line(const std::string& line);

#endif
