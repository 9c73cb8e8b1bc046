#include "playback/audio_driver_memory.h"
#include "playback/player_errors.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct MemoryCase
{
    const char* name;
    std::vector<std::string> reports; // what players reported, in turn
    const char* configured;
    const char* chosen;
};

class AudioDriverMemoryTest : public testing::TestWithParam<MemoryCase>
{
};

TEST_P(AudioDriverMemoryTest, GivesTheRememberedDriverOnlyInPlaceOfAuto)
{
    AudioDriverMemory memory;
    for (const std::string& report : GetParam().reports)
    {
        memory.remember(report);
    }
    EXPECT_EQ(GetParam().chosen, memory.choose(GetParam().configured));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioDriverMemoryTest,
    testing::Values(MemoryCase{"NothingReportedYet", {}, "auto", "auto"},
                    MemoryCase{"AnEmptyReportIsNoReport", {""}, "auto", "auto"},
                    MemoryCase{"AutoGetsTheReport", {"alsa"}, "auto", "alsa"},
                    MemoryCase{"EmptyMeansAuto", {"alsa"}, "", "alsa"},
                    MemoryCase{"NoOutputFound", {"none"}, "auto", "none"},
                    MemoryCase{"TheFirstReportCounts", {"alsa", "", "pulseaudio"}, "auto", "alsa"},
                    MemoryCase{"ANamedDriverStays", {"alsa"}, "oss", "oss"}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

// The report goes through the player's standard error with its failures,
// and is not one of them.
TEST(PlayerErrors, KeepsTheAutomaticAudioReportApartFromFailures)
{
    struct Case
    {
        const char* lines;
        const char* driver;
        const char* failure;
    };
    const Case cases[] = {
        {"quiva-player (xine): Automatic audio driver 'alsa'\n", "alsa", ""},
        {"quiva-player (xine): Automatic audio driver 'none'\n"
         "quiva-player (xine): Failed to initialise audio driver 'auto', using 'none'\n",
         "none", "Failed to initialise audio driver 'auto', using 'none'"},
        {"quiva-player (xine): Automatic audio driver ''\n", "", "Automatic audio driver ''"},
        {"quiva-player (xine): Failed to open mrl 'x'\n", "", "Failed to open mrl 'x'"},
    };
    for (const Case& test_case : cases)
    {
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        PlayerErrors errors(fds[0]);
        const std::string lines = test_case.lines;
        ASSERT_EQ(static_cast<ssize_t>(lines.size()), write(fds[1], lines.data(), lines.size()));
        close(fds[1]);
        errors.drain();
        EXPECT_EQ(test_case.driver, errors.get_automatic_audio_driver()) << lines;
        EXPECT_EQ(test_case.failure, errors.get_last_failure()) << lines;
    }
}

}
