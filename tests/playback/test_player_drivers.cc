#include "playback/player_drivers.h"

#include <algorithm>
#include <cstdlib>
#include <glibmm/exception.h>
#include <gtest/gtest.h>
#include <string>

// The player's list of libxine output drivers, as the preferences offer it.

namespace {

TEST(PlayerDrivers, ReadsTheVideoAndAudioLines)
{
    struct Case
    {
        const char* what;
        const char* output;
        std::vector<std::string> video;
        std::vector<std::string> audio;
    };
    const Case cases[] = {
        {"both", "video: xv xshm none\naudio: alsa none\n", {"xv", "xshm", "none"}, {"alsa", "none"}},
        {"libxine's chatter around them", "load_plugins: x\nvideo: xshm\nnoise\naudio: file\n", {"xshm"}, {"file"}},
        {"no audio drivers, no last newline", "video: xshm\naudio:", {"xshm"}, {}},
        {"a word that only starts like a kind", "videos: a\naudio: b", {}, {"b"}},
        {"nothing", "", {}, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const PlayerDrivers drivers = parse_player_drivers(test.output);
        EXPECT_EQ(test.video, drivers.video);
        EXPECT_EQ(test.audio, drivers.audio);
    }
}

// The build's own player with this machine's libxine: the drivers the
// journeys play with are among them.
// It is found on the search path, as an installed quiva finds it.
TEST(PlayerDrivers, TheRealPlayerListsItsLibxinesDrivers)
{
    const char* path = getenv("PATH");
    const std::string original_path = path != nullptr ? path : "";
    setenv("PATH", (QUIVA_BINARY_DIR "/player:" + original_path).c_str(), 1);
    PlayerDrivers drivers;
    try
    {
        drivers = list_player_drivers();
    }
    catch (const Glib::Exception& exception)
    {
        ADD_FAILURE() << exception.what();
    }
    setenv("PATH", original_path.c_str(), 1);
    EXPECT_NE(drivers.video.end(), std::find(drivers.video.begin(), drivers.video.end(), "xshm"));
    EXPECT_NE(drivers.audio.end(), std::find(drivers.audio.begin(), drivers.audio.end(), "none"));
}

}
