#include "core/program_files.h"
#include "tests/support/database_test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// A build tree and an installed prefix side by side, each with its player.
class ProgramFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* path : {"build", "build/player", "usr", "usr/bin", "other"})
        {
            mkdir(folder.file(path).c_str(), 0700);
        }
        std::ofstream(folder.file("build/player/quiva-player")) << "build";
        std::ofstream(folder.file("usr/bin/quiva-player")) << "installed";
        symlink(folder.file("build").c_str(), folder.file("link-to-build").c_str());
    }

    std::string locate(const std::string& program_folder)
    {
        const ProgramFile player = {folder.file("build/player/quiva-player"), "quiva-player", "quiva-player"};
        return locate_program_file(player, program_folder, folder.file("build"));
    }

    TemporaryFolder folder;
};

TEST_F(ProgramFiles, EachPlaceOfTheProgramGetsItsOwnFile)
{
    struct Case { std::string program_folder; std::string expected; };
    const Case cases[] = {
        // The build tree's copy, never an installed one.
        {folder.file("build"), folder.file("build/player/quiva-player")},
        {folder.file("link-to-build"), folder.file("build/player/quiva-player")},
        {folder.file("build/"), folder.file("build/player/quiva-player")},
        // Installed anywhere: the file beside it.
        {folder.file("usr/bin"), folder.file("usr/bin/quiva-player")},
        // Nothing beside it, or no idea where it runs: the search path.
        {folder.file("other"), "quiva-player"},
        {folder.file("build/player/.."), folder.file("build/player/quiva-player")},
        {"", "quiva-player"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.program_folder);
        EXPECT_EQ(c.expected, locate(c.program_folder));
    }
}

TEST_F(ProgramFiles, AMissingBuildTreeFileIsNotReplacedByAnInstalledOne)
{
    unlink(folder.file("build/player/quiva-player").c_str());
    EXPECT_EQ(folder.file("build/player/quiva-player"), locate(folder.file("build")));
}

TEST_F(ProgramFiles, ARemovedBuildTreeNoLongerCountsAsOne)
{
    // A program copied out of a build tree that has since gone.
    EXPECT_EQ(folder.file("usr/bin/quiva-player"),
              locate_program_file({"/nonexistent/quiva-player", "quiva-player", "quiva-player"},
                                  folder.file("usr/bin"), folder.file("gone")));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningTestProgram)
{
    EXPECT_EQ(QUIVA_BINARY_DIR "/tests", get_program_folder());
}
