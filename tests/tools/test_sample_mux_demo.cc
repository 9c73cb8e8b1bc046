// The demo script with the real generator and virtual adapter and a stand-in
// for quiva that reports what it finds: the adapters are mounted while quiva
// runs, its exit status comes back, and the mount is gone afterwards, also
// after Ctrl-C.
#include <csignal>
#include <fstream>
#include <ftw.h>
#include <glib.h>
#include <memory>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/child_process.h"

namespace
{

int remove_entry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

// A build folder holding the real tools and a shell script as quiva.
class SampleMuxDemo : public testing::Test
{
protected:
    void SetUp() override
    {
        gchar* made = g_dir_make_tmp("quiva-demo-test-XXXXXX", nullptr);
        ASSERT_NE(nullptr, made);
        folder = made;
        g_free(made);
        for (const char* tool : {"sample-mux/quiva-sample-mux", "virtual-dvb/quiva-virtual-dvb",
                                 "demo/quiva-demo-channels"})
        {
            std::string dir = folder + "/build/tools/" + std::string(tool).substr(0, std::string(tool).find('/'));
            g_mkdir_with_parents(dir.c_str(), 0755);
            ASSERT_EQ(0, symlink((QUIVA_BINARY_DIR "/tools/" + std::string(tool)).c_str(),
                             (folder + "/build/tools/" + tool).c_str()));
        }
    }
    void TearDown() override { nftw(folder.c_str(), &remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

    // quiva records its DVB root and the root's entries, then runs `then`.
    void write_quiva(const std::string& then)
    {
        std::string path = folder + "/build/quiva";
        std::ofstream(path) << "#!/bin/sh\n"
                            << "{ echo \"$QUIVA_DVB_ROOT\"; ls \"$QUIVA_DVB_ROOT\"; } > " << record() << ".part\n"
                            << "mv " << record() << ".part " << record() << "\n"
                            << then << "\n";
        chmod(path.c_str(), 0755);
    }
    std::string record() const { return folder + "/record"; }
    std::vector<std::string> read_record() const
    {
        std::ifstream in(record());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::unique_ptr<ChildProcess> start_demo()
    {
        // setsid: the demo leads its own process group, as in a terminal, so Ctrl-C can reach it all.
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"setsid", QUIVA_SOURCE_DIR "/tools/demo/demo.sh", folder + "/build"},
            // The demo fills the database of the home it is given.
            std::map<std::string, std::string>{{"QUIVA_DEMO_CACHE", folder + "/cache"}, {"HOME", folder + "/home"}});
    }
    static bool is_mounted(const std::string& path)
    {
        std::ifstream mounts("/proc/mounts");
        std::string line;
        while (std::getline(mounts, line))
            if (line.find(" " + path + " ") != std::string::npos)
                return true;
        return false;
    }
    void expect_mounted_adapters(const std::vector<std::string>& lines)
    {
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ((std::vector<std::string>{"adapter0", "adapter1", "adapter2", "control"}),
            std::vector<std::string>(lines.begin() + 1, lines.end()));
    }

    std::string folder;
};

TEST_F(SampleMuxDemo, MountsAnAdapterPerNetworkForQuivaAndUnmountsWhenItEnds)
{
    write_quiva("exit 3");
    auto demo = start_demo();
    EXPECT_EQ(3, demo->wait_for_exit(120000)) << demo->get_output();
    std::vector<std::string> lines = read_record();
    expect_mounted_adapters(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(is_mounted(lines[0]));
    EXPECT_FALSE(g_file_test(lines[0].c_str(), G_FILE_TEST_EXISTS)) << "the mount point is left behind";
    EXPECT_TRUE(g_file_test((folder + "/cache/atsc/A177.ts").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test((folder + "/cache/dvb-t/T578.ts").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test((folder + "/cache/dvb-t2/T690P1.ts").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(SampleMuxDemo, CtrlCUnmountsToo)
{
    write_quiva("sleep 60");
    auto demo = start_demo();
    for (int i = 0; i < 1200 && !g_file_test(record().c_str(), G_FILE_TEST_EXISTS); i++)
        usleep(100000);
    std::vector<std::string> lines = read_record();
    expect_mounted_adapters(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(is_mounted(lines[0]));
    ASSERT_EQ(0, kill(-demo->get_pid(), SIGINT));
    EXPECT_EQ(130, demo->wait_for_exit(20000)) << demo->get_output();
    EXPECT_FALSE(is_mounted(lines[0]));
    EXPECT_FALSE(g_file_test(lines[0].c_str(), G_FILE_TEST_EXISTS)) << "the mount point is left behind";
}

}
