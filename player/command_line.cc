#include "player/command_line.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

const char no_screensaver_inhibit_option[] = "--no-screensaver-inhibit";
const char control_fd_option[] = "--control-fd=";
const char start_time_option[] = "--start-time=";
const char start_position_option[] = "--start-position=";
const char live_buffer_option[] = "--live-buffer";

namespace {

const int argument_count = 10;

long read_number(const char* text)
{
    return strtol(text, nullptr, 10);
}

// The volume is clamped to 0..200 later; a long beyond int must not wrap
// into that range first.
int read_volume(const char* text)
{
    const long volume = read_number(text);
    return volume < INT_MIN ? INT_MIN : volume > INT_MAX ? INT_MAX : static_cast<int>(volume);
}

std::string driver_or_auto(const char* text)
{
    return text[0] == '\0' ? "auto" : text;
}

// The number after prefix in text: digits only, within an int.
bool read_option_number(const char* text, const char* prefix, int& value)
{
    const size_t prefix_length = strlen(prefix);
    if (strncmp(text, prefix, prefix_length) != 0)
    {
        return false;
    }
    const char* digits = text + prefix_length;
    if (digits[0] == '\0' || strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 9)
    {
        return false;
    }
    value = static_cast<int>(strtol(digits, nullptr, 10));
    return true;
}

bool read_option(const char* text, PlayerArguments& arguments, unsigned int& seen)
{
    enum Seen : unsigned int { screensaver = 1, control = 2, start = 4, position = 8, live_buffer = 16 };
    if (strcmp(text, no_screensaver_inhibit_option) == 0 && !(seen & screensaver))
    {
        seen |= screensaver;
        arguments.inhibit_screensaver = false;
        return true;
    }
    // Standard input, output and error are never the control socket.
    if (!(seen & control) && read_option_number(text, control_fd_option, arguments.control_fd) &&
        arguments.control_fd > STDERR_FILENO)
    {
        seen |= control;
        return true;
    }
    if (!(seen & start) && read_option_number(text, start_time_option, arguments.start_ms))
    {
        seen |= start;
        return true;
    }
    if (!(seen & position) && read_option_number(text, start_position_option, arguments.start_position) &&
        arguments.start_position <= 65535)
    {
        seen |= position;
        return true;
    }
    if (!(seen & live_buffer) && strcmp(text, live_buffer_option) == 0)
    {
        seen |= live_buffer;
        arguments.live_buffer = true;
        return true;
    }
    return false;
}

}

bool parse_arguments(int argc, char** argv, PlayerArguments& arguments)
{
    if (argc < argument_count)
    {
        return false;
    }
    unsigned int seen = 0;
    for (int i = argument_count; i < argc; i++)
    {
        if (!read_option(argv[i], arguments, seen))
        {
            return false;
        }
    }
    arguments.mrl = argv[1];
    arguments.window_id = strtoul(argv[2], nullptr, 10);
    arguments.video_driver = driver_or_auto(argv[3]);
    arguments.audio_driver = driver_or_auto(argv[4]);
    arguments.deinterlace_type = argv[5];
    arguments.mute = std::string(argv[6]) == "true";
    arguments.audio_stream = read_number(argv[7]);
    arguments.subtitle_stream = read_number(argv[8]);
    arguments.volume = read_volume(argv[9]);
    return true;
}
