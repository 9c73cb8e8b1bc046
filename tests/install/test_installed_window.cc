#include "tests/install/staged_install.h"

#include "tests/support/child_process.h"
#include "tests/support/virtual_adapter.h"

#include <csignal>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <regex>
#include <unistd.h>

// The staged quiva as a user starts it: sample channels on a virtual tuner,
// a database that already holds them, the private X server, and a session
// bus and settings of its own, so that what it stores reaches no other test.
class InstalledWindow : public StagedInstall
{
protected:
    void SetUp() override
    {
        StagedInstall::SetUp();
        std::string output;
        ASSERT_EQ(0, run_program({QUIVA_BINARY_DIR "/tools/sample-mux/quiva-sample-mux", "--output",
                                  home.file("samples"), "--networks", "dvb-t", "--seconds", "6"}, output))
            << output;
        save_sample_channels();
    }

    // As a user who had scanned them, through quiva's own import and save.
    void save_sample_channels()
    {
        g_mkdir_with_parents(home.file(".local/share/quiva").c_str(), 0700);
        std::string output;
        ASSERT_EQ(0, run_program({QUIVA_BINARY_DIR "/tools/demo/quiva-demo-channels",
                                  home.file(".local/share/quiva/quiva.db"),
                                  "dvb-t=" + home.file("samples/dvb-t/channels.conf")}, output))
            << output;
    }

    std::unique_ptr<VirtualAdapter> mount_samples()
    {
        std::string config = Glib::file_get_contents(home.file("samples/virtual-dvb.conf"));
        config = std::regex_replace(config, std::regex("file=dvb-t/"), "file=");
        VirtualAdapter::Files files;
        for (const char* name : {"T578.ts", "T586.ts"})
        {
            files[name] = read_file_bytes(home.file("samples/dvb-t/") + name);
        }
        return std::unique_ptr<VirtualAdapter>(new VirtualAdapter(config, files));
    }

    TemporaryFolder home;
};

namespace {

std::string read_link(const std::string& path)
{
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof(target));
    return length > 0 ? std::string(target, length) : std::string();
}

}

TEST_F(InstalledWindow, FindsItsUiFileAndPlayerAndShowsItsWindowPlaying)
{
    std::unique_ptr<VirtualAdapter> adapter = mount_samples();
    const std::string quiva = installed(QUIVA_INSTALL_BINDIR "/quiva");
    ChildProcess session({"dbus-run-session", "--", "sh", "-c",
                          "gconftool-2 --type string --set /apps/quiva/video_driver xshm &&"
                          " gconftool-2 --type string --set /apps/quiva/audio_driver none &&"
                          " exec \"$0\" --verbose", quiva},
                         {{"HOME", home.get_path()}, {"QUIVA_DVB_ROOT", adapter->get_root()}});
    ASSERT_TRUE(session.wait_for_output("Spawned engine on pid ", 30000)) << session.get_output();
    session.wait_for_output("\n", 1000);
    const std::string& log = session.get_output();

    const std::string ui_file = QUIVA_DATA_DIR_BESIDE_PROGRAM "/glade/quiva.ui";
    EXPECT_NE(std::string::npos, log.find("UI file: '" + installed(QUIVA_INSTALL_BINDIR "/" + ui_file) + "'"))
        << log;
    std::smatch spawned;
    ASSERT_TRUE(std::regex_search(log, spawned, std::regex("Spawned engine on pid ([0-9]+)\n")));
    // A copy: the log grows below, and the match points into it.
    const std::string player_pid = spawned.str(1);
    const std::string player = "/proc/" + player_pid;
    EXPECT_EQ(installed(QUIVA_INSTALL_BINDIR "/quiva-player"), read_link(player + "/exe"));
    EXPECT_EQ(std::string("quiva-player") + '\0', read_text(player + "/cmdline").substr(0, 13));

    // The main window is up, titled with the channel it plays; "pid title" of
    // each visible window of the staged quiva.
    const std::string list_windows = "for w in $(xdotool search --onlyvisible --name 'Quiva - '); do"
                                     " p=$(xdotool getwindowpid $w);"
                                     " [ \"$(readlink /proc/$p/exe)\" = '" + quiva + "' ] &&"
                                     " echo \"$p $(xdotool getwindowname $w)\"; done";
    std::string windows;
    std::smatch window;
    const std::regex playing("([0-9]+) Quiva - Quiva Eins");
    for (int tries = 0; tries < 100 && !std::regex_search(windows, window, playing); tries++)
    {
        usleep(100000);
        run_program({"sh", "-c", list_windows}, windows);
    }
    ASSERT_TRUE(std::regex_search(windows, window, playing)) << windows << log;

    kill(std::stoi(window.str(1)), SIGTERM);
    EXPECT_NE(-1, session.wait_for_exit(30000));
    kill(std::stoi(player_pid), SIGKILL);
}
