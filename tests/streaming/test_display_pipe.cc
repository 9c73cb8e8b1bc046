/*
 * Runs make_display_pipe against folders prepared on disk and checks what it leaves behind or
 * which error it throws. The first test is a table of starting states, each built by its prepare
 * function in fresh temporary folders, and expects a FIFO in a folder of mode 0700 whatever was
 * there before. The other two expect an Exception and compare its text, first for a folder that
 * cannot be used, then for a path where the pipe cannot be put.
 */
#include "core/exception.h"
#include "streaming/display_pipe.h"
#include "tests/support/database_test_support.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t folder_mode(const std::string& path)
{
    // Zeroed, so that a path stat cannot read gives mode 0, which does not pass for 0700.
    struct stat status = {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

bool is_pipe(const std::string& path)
{
    struct stat status = {};
    // lstat looks at the name itself, so a link left in place fails the check even if it leads to
    // a FIFO.
    return lstat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

struct PipeCase
{
    const char* name;
    std::function<void(const std::string& folder, const std::string& other)> prepare;
};

} // namespace

TEST(DisplayPipe, ReplacesWhateverIsAtThePathInAFolderOfTheUsersAlone)
{
    const PipeCase cases[] = {
        {"no folder yet", [](const std::string&, const std::string&) {}},
        {"folder open to all", [](const std::string& folder, const std::string&) {
             mkdir(folder.c_str(), 0777);
             // The umask cuts the mode given to mkdir, 0777 to 0755 with a umask of 022; chmod is
             // not subject to it.
             chmod(folder.c_str(), 0777);
         }},
        {"folder readable by others", [](const std::string& folder, const std::string&) {
             mkdir(folder.c_str(), 0755);
         }},
        {"old pipe", [](const std::string& folder, const std::string&) {
             mkdir(folder.c_str(), 0700);
             mkfifo((folder + "/quiva.fifo").c_str(), 0660);
         }},
        {"plain file", [](const std::string& folder, const std::string&) {
             mkdir(folder.c_str(), 0700);
             std::ofstream(folder + "/quiva.fifo") << "left over";
         }},
        {"dangling link", [](const std::string& folder, const std::string& other) {
             mkdir(folder.c_str(), 0700);
             // The target does not exist, so a test for existence that follows links would report
             // the name as free although it is taken.
             symlink((other + "/missing").c_str(), (folder + "/quiva.fifo").c_str());
         }},
        {"link to a file elsewhere", [](const std::string& folder, const std::string& other) {
             mkdir(folder.c_str(), 0700);
             symlink((other + "/kept").c_str(), (folder + "/quiva.fifo").c_str());
         }},
    };
    for (const PipeCase& test_case : cases)
    {
        SCOPED_TRACE(test_case.name);
        TemporaryFolder home;
        TemporaryFolder other;
        std::ofstream(other.file("kept")) << "not ours to remove";
        const std::string folder = home.file(".quiva");
        test_case.prepare(folder, other.get_path());

        ASSERT_NO_THROW(make_display_pipe(folder + "/quiva.fifo"));
        EXPECT_TRUE(is_pipe(folder + "/quiva.fifo"));
        EXPECT_EQ(0700u, folder_mode(folder));
        EXPECT_EQ(0, access(other.file("kept").c_str(), F_OK)) << "a link's target was removed";
    }
}

TEST(DisplayPipe, RefusesAFolderThatIsNotTheUsers)
{
    TemporaryFolder home;
    const std::string file = home.file("not-a-folder");
    std::ofstream(file) << "a file";
    try
    {
        make_display_pipe(file + "/quiva.fifo");
        // Reached only if nothing was thrown; without it a missing exception would let the test
        // pass.
        ADD_FAILURE() << "a file taken for the folder";
    }
    catch (const Exception& error)
    {
        EXPECT_NE(std::string::npos, error.what().find("not-a-folder")) << error.what();
    }
    if (geteuid() != 0)
    {
        return; // only root can hand a folder to another user
    }
    const std::string foreign = home.file("foreign");
    mkdir(foreign.c_str(), 0777);
    ASSERT_EQ(0, chown(foreign.c_str(), 65534, 65534));
    try
    {
        make_display_pipe(foreign + "/quiva.fifo");
        ADD_FAILURE() << "another user's folder accepted";
    }
    catch (const Exception& error)
    {
        EXPECT_EQ("The folder '" + foreign + "' belongs to another user", error.what().raw());
    }
    EXPECT_FALSE(is_pipe(foreign + "/quiva.fifo"));
}

// A pipe that cannot be made says why, in the words of the system.
TEST(DisplayPipe, FailureToMakeThePipeSaysWhy)
{
    TemporaryFolder home;
    const std::string folder = home.file(".quiva");
    mkdir(folder.c_str(), 0700);
    mkdir((folder + "/quiva.fifo").c_str(), 0700);
    std::ofstream(folder + "/quiva.fifo/inside") << "a folder in the way";
    // The endings are the untranslated system texts for EISDIR, which Linux gives when a directory
    // is unlinked, and for ENOENT, so the comparison depends on the process not using translated
    // messages.
    const struct
    {
        std::string path;
        std::string message;
    } cases[] = {
        {folder + "/quiva.fifo", "Failed to remove the old FIFO '" + folder + "/quiva.fifo': Is a directory"},
        // A folder of the user's in which no pipe can be made.
        {"/proc/self/fd/quiva.fifo", "Failed to create FIFO '/proc/self/fd/quiva.fifo': No such file or directory"},
    };
    for (const auto& test_case : cases)
    {
        SCOPED_TRACE(test_case.path);
        try
        {
            make_display_pipe(test_case.path);
            ADD_FAILURE() << "no error";
        }
        catch (const Exception& error)
        {
            EXPECT_EQ(test_case.message, error.what().raw());
        }
    }
}
