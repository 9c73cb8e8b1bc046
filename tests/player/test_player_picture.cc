#include "tests/player/player_fixture.h"

#include <gtest/gtest.h>

// The real player draws the real picture into a window of ours.

namespace {

struct PictureCase
{
    const char* codec;
    const char* video_driver;
    const char* deinterlace;
};

void PrintTo(const PictureCase& picture, std::ostream* os)
{
    *os << picture.codec << "/" << picture.video_driver << "/" << picture.deinterlace;
}

class PlayerPicture : public testing::TestWithParam<PictureCase>
{
};


}

TEST_P(PlayerPicture, ShowsTheColourBarsWithinAFewSeconds)
{
#ifdef __SANITIZE_ADDRESS__
    // Mesa compiles its shaders with LLVM, whose every allocation the
    // sanitizer's whole-stack unwinding slows so much that no picture comes
    // for minutes. The driver is Mesa's; our path is the xshm cases'.
    if (GetParam().video_driver == std::string("opengl2"))
    {
        GTEST_SKIP() << "opengl2 under AddressSanitizer";
    }
#endif
    TemporaryFolder folder;
    const std::string stream = make_test_stream(folder.get_path(), GetParam().codec, 20);
    PipeWriter writer(folder.get_path() + "/quiva.fifo", stream);
    TestWindow window;
    ASSERT_FALSE(shows_colour_bars(window)) << "the empty window must not pass as a picture";

    PlayerOptions options;
    options.video_driver = GetParam().video_driver;
    options.deinterlace = GetParam().deinterlace;
    auto player = start_player("fifo://" + writer.get_fifo_path(), window, options);

    EXPECT_TRUE(wait_for_colour_bars(window, first_picture_timeout_ms)) << player->get_output();
    EXPECT_TRUE(player->wait_for_output("Setting volume to 100", 1000)) << player->get_output();
}

INSTANTIATE_TEST_SUITE_P(Codecs, PlayerPicture,
                         testing::Values(PictureCase{"mpeg2video", "xshm", "none"},
                                         PictureCase{"libx264", "xshm", "none"},
                                         PictureCase{"mpeg2video", "xshm", "tvtime"},
                                         PictureCase{"libx264", "opengl2", "standard"}),
                         [](const testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.codec == std::string("libx264") ? "H264" : "Mpeg2") +
                                    "_" + info.param.video_driver + "_" + info.param.deinterlace;
                         });

TEST(PlayerWindow, ThePictureFollowsTheWindowSize)
{
    TemporaryFolder folder;
    PipeWriter writer(folder.get_path() + "/quiva.fifo", make_test_stream(folder.get_path(), "mpeg2video", 30));
    TestWindow window;
    auto player = start_player("fifo://" + writer.get_fifo_path(), window);
    ASSERT_TRUE(wait_for_colour_bars(window, first_picture_timeout_ms)) << player->get_output();

    // Each of the six bars covers about 6 % of a window it fills; a picture
    // left at the old size would cover a quarter of the larger window.
    window.resize(640, 480);
    bool filled = false;
    for (int i = 0; i < 50 && !filled; i++)
    {
        usleep(100000);
        filled = shows_colour_bars(window, 0.045);
    }
    EXPECT_TRUE(filled) << "the picture must grow with the window";
}
