#ifndef QUIVA_PLAYER_COMMAND_LINE_H
#define QUIVA_PLAYER_COMMAND_LINE_H

#include <string>

// The nine arguments the GUI passes, in their order on the command line,
// and the one option that may follow them.
struct PlayerArguments
{
    std::string mrl;
    unsigned long window_id = 0;
    std::string video_driver;     // "auto" when given empty
    std::string audio_driver;     // "auto" when given empty
    std::string deinterlace_type; // "tvtime", "standard", anything else is off
    bool mute = false;
    int audio_stream = 0;
    int subtitle_stream = -1;
    int volume = 100;             // amplification level, clamped later
    bool inhibit_screensaver = true; // false after "--no-screensaver-inhibit"
    int control_fd = -1;             // "--control-fd=N": the GUI's control socket
    int start_ms = 0;                // "--start-time=MS": where a file starts playing
    // "--start-position=N": where a file starts, as libxine's share of its
    // length (0 to 65535); 0 for its start.
    int start_position = 0;
    // "--live-buffer": the file is the GUI's live buffer, whose start may be
    // a hole, so libxine is told it is a transport stream.
    bool live_buffer = false;
};

// The option that tells the player to leave the screensaver alone.
extern const char no_screensaver_inhibit_option[];
// The options that name the control socket (see control_command.h) and the
// time a file starts at; each takes a decimal number after its "=".
extern const char control_fd_option[];
extern const char start_time_option[];
extern const char start_position_option[];
extern const char live_buffer_option[];

// False unless there are exactly nine arguments after the program name,
// optionally followed by the options above, each at most once and with a
// whole non-negative number (a control socket above 2). The nine are read like strtol in base 10:
// leading digits, else 0.
bool parse_arguments(int argc, char** argv, PlayerArguments& arguments);

#endif
