#include "tests/player/player_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

// Key-event commands from the GUI reach the real player and take effect.

namespace {

const unsigned int volume_tag = 0xFFE0;
const unsigned int pause_tag = 0xFFE1;
const unsigned int audio_tag = 0xFFE3;
const unsigned int subtitle_tag = 0xFFE4;

struct KeyCase
{
    unsigned int keycode;
    unsigned int state;
    const char* line; // nullptr: the player must ignore the key
};

// The lines after the start-up's last one ("Setting volume to ...").
std::vector<std::string> lines_after_start(const std::string& output, const std::string& start_volume)
{
    std::vector<std::string> lines = get_progress_lines(output);
    auto start = std::find(lines.begin(), lines.end(), "Setting volume to " + start_volume);
    return start == lines.end() ? std::vector<std::string>() : std::vector<std::string>(start + 1, lines.end());
}

class PlayingPlayer : public testing::Test
{
protected:
    void start(const std::string& pattern = "smptebars")
    {
        stream = make_test_stream(folder.get_path(), "mpeg2video", 30, pattern);
        writer = std::make_unique<PipeWriter>(folder.get_path() + "/quiva.fifo", stream);
        PlayerOptions options;
        options.volume = "33";
        player = start_player("fifo://" + writer->get_fifo_path(), window, options);
        ASSERT_TRUE(player->wait_for_output("Setting volume to 33\n", 10000)) << player->get_output();
    }

    // Sends the keys, then a last one whose line shows that all were handled.
    std::vector<std::string> send_keys(const std::vector<KeyCase>& keys)
    {
        for (const KeyCase& key : keys)
        {
            window.send_key(key.keycode, key.state);
        }
        window.send_key('7', volume_tag);
        EXPECT_TRUE(player->wait_for_output("Setting volume to 70\n", 5000)) << player->get_output();
        std::vector<std::string> lines = lines_after_start(player->get_output(), "33");
        if (!lines.empty())
        {
            lines.pop_back();
        }
        return lines;
    }

    TemporaryFolder folder;
    TestWindow window;
    std::string stream;
    std::unique_ptr<PipeWriter> writer;
    std::unique_ptr<ChildProcess> player;
};

}

TEST_F(PlayingPlayer, EveryKeyOfTheProtocolGivesItsLineAndOthersAreIgnored)
{
    start();
    const std::vector<KeyCase> keys = {
        {'5', volume_tag, "Setting volume to 50"},
        {':', volume_tag, "Setting volume to 100"},
        {'0', volume_tag, "Setting volume to 0"},
        {';', volume_tag, nullptr},          // one past the digit range
        {'/', volume_tag, nullptr},          // one below it
        {'2', audio_tag, "Setting audio stream to 2"},
        {':', audio_tag, "Setting audio stream to 10"},
        {'3', subtitle_tag, "Setting subtitle stream to 3"},
        {'/', subtitle_tag, "Setting subtitle stream to -1"}, // the GUI's "no subtitles"
        {'4', 0, nullptr},
        {'4', pause_tag, nullptr},
        {'4', 0xFFE2, nullptr},
        {'m', 0, "Setting mute state to true"},
        {'m', audio_tag, "Setting mute state to false"},
        {'m', subtitle_tag, "Setting mute state to true"},
        {'a', 0, nullptr},
        {'a', pause_tag, nullptr},
        {'b', volume_tag, nullptr},
        {' ', 0, nullptr},                   // resume: no line
    };
    std::vector<std::string> expected;
    for (const KeyCase& key : keys)
    {
        if (key.line != nullptr)
        {
            expected.push_back(key.line);
        }
    }
    EXPECT_EQ(expected, send_keys(keys)) << player->get_output();
}

TEST_F(PlayingPlayer, DualLanguageCreatesTheUpmixPluginOnceAndReusesIt)
{
    start();
    const std::vector<KeyCase> keys = {
        {'a', audio_tag, nullptr}, {'a', audio_tag, nullptr}, {'a', subtitle_tag, nullptr},
        {'a', volume_tag, nullptr}, {'a', volume_tag, nullptr}, {'a', subtitle_tag, nullptr},
    };
    const std::vector<std::string> expected = {
        "Enabling left channel",
        "Creating upmix_mono plugin",
        "upmix_mono plugin created",
        "upmix_mono plugin wired",
        "Setting channel on upmix_mono plugin to 0",
        // the second left-channel key changes nothing
        "Enabling right channel",
        "upmix_mono plugin already created, using existing",
        "upmix_mono plugin wired",
        "Setting channel on upmix_mono plugin to 1",
        "Disabling dual language",
        // the second "both" key changes nothing
        "Enabling right channel",
        "upmix_mono plugin already created, using existing",
        "upmix_mono plugin wired",
        "Setting channel on upmix_mono plugin to 1",
    };
    EXPECT_EQ(expected, send_keys(keys)) << player->get_output();
    EXPECT_EQ(std::string::npos, player->get_output().find("(xine): Failed")) << player->get_output();
}

// The player keeps adjusting the speed of a live stream to follow its clock;
// the pause must hold until the resume key all the same.
TEST_F(PlayingPlayer, PauseFreezesThePictureAndResumeMovesItAgain)
{
    start("testsrc");
    auto moving_windows = [this](int count) {
        int moving = 0;
        for (int i = 0; i < count; i++)
        {
            const std::vector<unsigned long> before = window.get_pixels();
            usleep(250000);
            moving += window.get_pixels() != before ? 1 : 0;
        }
        return moving;
    };
    ASSERT_TRUE(wait_for_moving_picture(window, 20000)) << "the test source never moved\n" << player->get_output();

    window.send_key(' ', pause_tag);
    // Frames already on their way may still arrive, later on a loaded machine;
    // a pause that libxine ended would move in most of the twelve.
    usleep(500000);
    EXPECT_LE(moving_windows(12), 2) << "three seconds paused";

    window.send_key(' ', 0);
    EXPECT_TRUE(wait_for_moving_picture(window, 3000));
}
