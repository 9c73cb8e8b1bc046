/*
 * Starts a libxine engine and prints its video and audio output plugin ids; a missing list still
 * gets its line, with no ids.
 */
#include "player/driver_list.h"

#include "player/xine_engine.h"

#include <cstdio>

namespace {

void print_line(const char* kind, const char* const* ids)
{
    std::printf("%s:", kind);
    for (; ids != nullptr && *ids != nullptr; ids++)
    {
        std::printf(" %s", *ids);
    }
    std::printf("\n");
}

}

void print_driver_list()
{
    XineEngine engine;
    print_line("video", xine_list_video_output_plugins(engine.get()));
    print_line("audio", xine_list_audio_output_plugins(engine.get()));
}
