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

// The runs are staged in a folder of their own, so that the fixtures of
// tests running beside this one do not clean them up first.
TEST(VirtualDvbLifetime, StaleRunsAreRemovedAndLiveOnesKept)
{
    std::string pattern = std::string(g_get_tmp_dir()) + "/quiva-stale-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    const std::string staging = pattern;
    struct Case
    {
        const char* what;
        bool kill_adapter;   // its mount is dead
        bool owner_dead;     // else the owner mark is gone too (an older run)
        bool removed;
    } cases[] = {
        { "dead mount of a dead owner", true, true, true },
        { "dead mount without an owner mark", true, false, true },
        { "live mount of a dead owner", false, true, true },
        { "live mount without an owner mark", false, false, false },
        { "folder of a dead owner", false, true, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto earlier = std::make_unique<VirtualAdapter>(CONFIG);
        std::string name = earlier->get_folder().substr(earlier->get_folder().rfind('/'));
        std::string folder = staging + name, root = folder + "/dvb";
        // The mount moves with its folder.
        ASSERT_EQ(0, rename(earlier->get_folder().c_str(), folder.c_str())) << strerror(errno);
        ASSERT_TRUE(is_mount_point(root));
        if (c.kill_adapter)
        {
            kill(earlier->get_pid(), SIGKILL);
            for (int waited = 0; waited < 2000 && access((root + "/control").c_str(), F_OK) == 0; waited += 10)
            {
                usleep(10000);
            }
            EXPECT_EQ(ENOTCONN, access((root + "/control").c_str(), F_OK) == 0 ? 0 : errno);
        }
        else if (std::string(c.what).find("folder") != std::string::npos)
        {
            umount2(root.c_str(), MNT_DETACH);
        }
        if (c.owner_dead)
        {
            std::ofstream(folder + "/owner") << dead_process() << " 1";
        }
        else
        {
            ASSERT_EQ(0, unlink((folder + "/owner").c_str()));
        }

        remove_stale_adapter_runs(staging);
        EXPECT_EQ(!c.removed, exists(folder));
        EXPECT_EQ(!c.removed, is_mount_point(root));
        earlier.reset();
        if (is_mount_point(root))
        {
            umount2(root.c_str(), MNT_DETACH);
        }
    }
    EXPECT_EQ(0, system(("rm -rf " + staging).c_str()));
}
