#include "tests/support/child_process.h"
#include "tests/support/database_test_support.h"
#include "tests/support/virtual_adapter.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <regex>
#include <unistd.h>

// The real quiva program, on the private X display and session bus of the
// test run.

namespace {

const std::string quiva = QUIVA_BINARY_DIR "/quiva";
const std::string banner = "Quiva " QUIVA_VERSION "\n";
// "%x %T" in the C locale, a colon and a blank.
const std::string stamp = "[0-9]{2}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}: ";
const std::map<std::string, std::string> c_locale = {{"LC_ALL", "C"}};
const std::map<std::string, std::string> no_bus = {{"LC_ALL", "C"},
                                                   {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}};

bool has_line(const std::string& output, const std::string& pattern)
{
    return std::regex_search(output, std::regex("(^|\n)" + pattern + "(\n|$)"));
}

bool find_window(bool only_visible)
{
    std::vector<std::string> arguments = {"xdotool", "search", "--name", "^Quiva$"};
    if (only_visible)
    {
        arguments.insert(arguments.begin() + 2, "--onlyvisible");
    }
    std::string output;
    return run_program(arguments, output) == 0;
}

bool wait_for_window(bool only_visible)
{
    for (int i = 0; i < 100; i++)
    {
        if (find_window(only_visible))
        {
            return true;
        }
        usleep(100000);
    }
    return false;
}

}

TEST(Quiva, HelpComesAfterTheBannerAndListsEveryOption)
{
    std::string output;
    ASSERT_EQ(0, run_program({quiva, "--help"}, output, c_locale));
    EXPECT_EQ(0u, output.find(banner));
    const char* texts[] = {
        "Quiva is a digital television viewer for GTK",
        "Quiva was developed for the modern digital lounge room with a PC for a media centre",
        "-v, --verbose", "Enable verbose messages",
        "-s, --safe-mode", "Start in safe mode",
        "-m, --minimised", "Start minimised in notification area",
        "--disable-epg-thread", "Disable the EPG thread.  Quiva will stop collecting EPG events.",
        "--disable-epg ", "Stops the rendering of the EPG event buttons on the UI.",
        "--no-screensaver-inhibit", "Tells Quiva not to call the screensaver Inhibit/UnInhibit methods",
        "--devices", "Only use the specified frontend devices (e.g. --devices=/dev/dvb/adapter0/frontend0",
        "--read-timeout", "How long to wait (in seconds) before timing out while waiting for data from demuxer (default 5).",
    };
    for (const char* text : texts)
    {
        EXPECT_NE(std::string::npos, output.find(text)) << text;
    }
}

TEST(Quiva, BadOptionsAreLoggedAndExitOne)
{
    struct Case { const char* option; const char* logged; };
    const Case cases[] = {
        {"--bogus", "Exception: Unknown option --bogus"},
        {"--read-timeout=soon", "Exception: Cannot parse integer value .+soon.+ for --read-timeout"},
    };
    for (const Case& c : cases)
    {
        std::string output;
        EXPECT_EQ(1, run_program({quiva, c.option}, output, c_locale)) << c.option;
        EXPECT_EQ(0u, output.find(banner));
        EXPECT_TRUE(has_line(output, stamp + c.logged)) << output;
    }
}

TEST(Quiva, SecondStartPresentsTheFirstAndLogsOnlyWhenVerbose)
{
    ChildProcess first({quiva, "--minimised"}, c_locale);
    // The first instance owns the bus name before its window exists.
    ASSERT_TRUE(wait_for_window(false)) << first.get_output();
    ASSERT_FALSE(find_window(true));

    std::string quiet;
    EXPECT_EQ(0, run_program({quiva}, quiet, c_locale));
    EXPECT_EQ(banner, quiet);

    std::string verbose;
    EXPECT_EQ(0, run_program({quiva, "--verbose"}, verbose, c_locale));
    EXPECT_TRUE(has_line(verbose, stamp + "Quiva is already running")) << verbose;

    EXPECT_TRUE(wait_for_window(true));
}

TEST(Quiva, WithoutASessionBusItSaysSoOnceAndStarts)
{
    ChildProcess process({quiva, "--minimised"}, no_bus);
    ASSERT_TRUE(process.wait_for_output("using unset values for every setting", 10000)) << process.get_output();
    usleep(300000);
    process.wait_for_output("never printed", 200);
    const std::string& output = process.get_output();
    EXPECT_TRUE(has_line(output, stamp + "No session bus: starting without the single-instance guard")) << output;
    size_t first = output.find("Settings are unavailable");
    EXPECT_EQ(std::string::npos, output.find("Settings are unavailable", first + 1));
}

TEST(Quiva, LogsEveryUsableTunerAtStart)
{
    VirtualAdapterConfig config;
    config.add_adapter("DVB-T", "Virtual Terrestrial").add_adapter("ATSC", "Virtual ATSC");
    VirtualAdapter adapter(config);
    // Without a bus this instance is independent of the others under test.
    ChildProcess process({quiva, "--minimised"}, no_bus);
    ASSERT_TRUE(process.wait_for_output("Virtual ATSC", 10000)) << process.get_output();
    process.wait_for_output("never printed", 300);
    const std::string& output = process.get_output();
    EXPECT_TRUE(has_line(output, stamp + "Device: 'Virtual Terrestrial' \\(DVB-T\\) at \"" + adapter.get_root() +
                                     "/adapter0/frontend0\"")) << output;
    EXPECT_TRUE(has_line(output, stamp + "Device: 'Virtual ATSC' \\(ATSC\\) at \"" + adapter.get_root() +
                                     "/adapter1/frontend0\"")) << output;
}

namespace {

// Escape in the visible window of that title of the process: what a user
// does to a dialog they want gone. False when no such window came.
bool dismiss_window(pid_t pid, const std::string& title)
{
    std::string found;
    for (int i = 0; i < 100 && found.empty(); i++, usleep(100000))
    {
        std::string output;
        if (run_program({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                         "^" + title + "$"}, output) == 0)
        {
            found = output.substr(0, output.find('\n'));
        }
    }
    std::string output;
    return !found.empty() && run_program({"xdotool", "windowfocus", "--sync", found, "key", "Escape"}, output) == 0;
}

}

// The exit status tells a script or a session whether quiva ran: 1 for
// every start that failed, whatever the cause, and the cause said in a
// dialog where there is a display to show it on.
TEST(Quiva, EveryFailedStartExitsOneAndARunExitsZero)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> environment;
        // Bytes for the database file, or none.
        const char* database;
        // The title of the dialog the user sees, or none.
        const char* dialog;
        const char* logged;
        int status;
    };
    const Case cases[] = {
        {"no display", {{"DISPLAY", ""}}, nullptr, nullptr, "Exception: Cannot open display: ", 1},
        {"a UI file that is not one", {{"QUIVA_UI_FILE", "/etc/hostname"}}, nullptr, "Quiva",
         "Exception: Failed to load the user interface file '/etc/hostname': .+", 1},
        {"a database that is not one", {}, "not a database", "Quiva database",
         "The database '.+quiva.db' cannot be used: Failed to execute statement: PRAGMA schema_version: file is not "
         "a database", 1},
        {"a run ended by the session", {}, nullptr, nullptr, "Quitting on a signal", 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        TemporaryFolder home;
        const std::string database = home.file(".local/share/quiva/quiva.db");
        std::map<std::string, std::string> environment = no_bus;
        environment["HOME"] = home.get_path();
        for (const auto& entry : test.environment)
        {
            environment[entry.first] = entry.second;
        }
        if (test.database != nullptr)
        {
            g_mkdir_with_parents(home.file(".local/share/quiva").c_str(), 0700);
            write_file_bytes(database, std::vector<unsigned char>(test.database, test.database + 14));
        }
        ChildProcess process({quiva, "--minimised", "--verbose"}, environment);
        if (test.dialog != nullptr)
        {
            EXPECT_TRUE(dismiss_window(process.get_pid(), test.dialog));
        }
        else if (test.status == 0)
        {
            ASSERT_TRUE(process.wait_for_output("Channels loaded", 20000)) << process.get_output();
            process.send_signal(SIGTERM);
        }
        EXPECT_EQ(test.status, process.wait_for_exit(20000)) << process.get_output();
        EXPECT_TRUE(has_line(process.get_output(), stamp + test.logged)) << process.get_output();
        if (test.database != nullptr)
        {
            EXPECT_EQ(std::vector<unsigned char>(test.database, test.database + 14), read_file_bytes(database));
        }
    }
}
