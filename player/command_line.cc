#include "player/command_line.h"

#include <climits>
#include <cstdlib>
#include <cstring>

const char no_screensaver_inhibit_option[] = "--no-screensaver-inhibit";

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

}

bool parse_arguments(int argc, char** argv, PlayerArguments& arguments)
{
    const bool with_option =
        argc == argument_count + 1 && strcmp(argv[argument_count], no_screensaver_inhibit_option) == 0;
    if (argc != argument_count && !with_option)
    {
        return false;
    }
    arguments.inhibit_screensaver = !with_option;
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
