// What a test run that dies leaves behind: the adapter follows its parent
// out, and the next fixture removes what killed runs left.
#include "test_virtual_dvb_helpers.h"

#include <csignal>
#include <fstream>
#include <glib.h>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace
{

const char* const CONFIG = "[adapter0]\ntype=DVB-T\n";

bool wait_until_unmounted(const std::string& path, int timeout_ms = 5000)
{
    for (int waited = 0; waited < timeout_ms && is_mount_point(path); waited += 20)
    {
        usleep(20000);
    }
    return !is_mount_point(path);
}

pid_t dead_process()
{
    pid_t child = fork();
    if (child == 0)
    {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

bool exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

}

// A parent killed outright (ctest at a time-out) cannot clean up; the
// adapter it started in the foreground unmounts by itself.
TEST(VirtualDvbLifetime, AdapterUnmountsWhenItsParentDies)
{
    std::string pattern = std::string(g_get_tmp_dir()) + "/quiva-parent-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    std::string folder = pattern, root = folder + "/dvb", config = folder + "/virtual-dvb.conf";
    ASSERT_EQ(0, mkdir(root.c_str(), 0755));
    std::ofstream(config) << CONFIG;
    pid_t parent = fork();
    if (parent == 0)
    {
        if (fork() == 0)
        {
            std::string program = virtual_dvb_program();
            execl(program.c_str(), program.c_str(), "-f", config.c_str(), root.c_str(), nullptr);
            _exit(127);
        }
        pause();
        _exit(0);
    }
    for (int waited = 0; waited < 5000 && !exists(root + "/control"); waited += 10)
    {
        usleep(10000);
    }
    EXPECT_TRUE(exists(root + "/control"));
    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    EXPECT_TRUE(wait_until_unmounted(root));
    if (is_mount_point(root))
    {
        umount2(root.c_str(), MNT_DETACH);
    }
    EXPECT_EQ(0, system(("rm -rf " + folder).c_str()));
}

TEST(VirtualDvbLifetime, NewFixtureRemovesWhatKilledRunsLeft)
{
    struct Case
    {
        const char* what;
        bool kill_adapter;   // its mount is dead
        bool owner_dead;     // else the owner mark is gone too (an older run)
        bool removed;
    } cases[] = {
        { "dead mount of a dead owner", true, true, true },
        { "dead mount without an owner mark", true, false, true },
        { "folder of a dead owner", false, true, true },
        { "live mount without an owner mark", false, false, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto earlier = std::make_unique<VirtualAdapter>(CONFIG);
        std::string folder = earlier->get_folder(), root = earlier->get_root();
        if (c.owner_dead)
        {
            std::ofstream(folder + "/owner") << dead_process() << " 1";
        }
        else
        {
            ASSERT_EQ(0, unlink((folder + "/owner").c_str()));
        }
        if (c.kill_adapter)
        {
            kill(earlier->get_pid(), SIGKILL);
            for (int waited = 0; waited < 2000 && access((root + "/control").c_str(), F_OK) == 0; waited += 10)
            {
                usleep(10000);
            }
            EXPECT_EQ(ENOTCONN, access((root + "/control").c_str(), F_OK) == 0 ? 0 : errno);
        }
        else if (c.owner_dead)
        {
            earlier->unmount();  // leaves the folder: put it back as a killed run would leave it
            ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
            std::ofstream(folder + "/owner") << dead_process() << " 1";
        }

        VirtualAdapter next(CONFIG);
        EXPECT_EQ(!c.removed, exists(folder));
        EXPECT_EQ(!c.removed && !c.owner_dead, is_mount_point(root));
        EXPECT_TRUE(is_mount_point(next.get_root()));
        earlier.reset();
        EXPECT_FALSE(exists(folder));
    }
}
