/*
 * Runs the real player as a child process and judges it by its exit status and the lines it
 * prints. Most tests are tables: a row holds the arguments and the expected lines, and one test
 * body runs it. The start-up and failure tables compare the whole list of progress lines, so an
 * extra, missing or misplaced line fails. The hang-up test watches the player's open descriptors
 * to send its signal at the right moment. The screensaver table adds a private bus with a service
 * that records its calls, which are compared once the player has exited.
 */
#include "tests/player/player_fixture.h"
#include "tests/support/dbus_test_service.h"

#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// Start-up, failures with status 255, and the orderly end with status 0 when
// the FIFO's writer closes it.

namespace {

// Matches a whole line, not a part of one.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Descriptors of a process open on path.
int count_open_descriptors(pid_t pid, const std::string& path)
{
    // Linux keeps one symbolic link here for each open descriptor, pointing at the open file. If
    // the process is gone the folder cannot be opened and the count is 0.
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    int count = 0;
    while (descriptors != nullptr)
    {
        const dirent* entry = readdir(descriptors);
        if (entry == nullptr)
        {
            break;
        }
        char target[4096];
        // readlink() adds no terminating zero, so the length bounds the string. It fails for "."
        // and ".." and for a descriptor closed in the meantime, and those count as 0.
        const ssize_t length = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof(target) - 1);
        count += length > 0 && path == std::string(target, length) ? 1 : 0;
    }
    if (descriptors != nullptr)
    {
        closedir(descriptors);
    }
    return count;
}

// One command line, with the values as the text the player gets, and the lines it must print
// before its closing one.
struct StartCase
{
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    const char* deinterlace;
    const char* mute;
    const char* audio_stream;
    const char* subtitle_stream;
    const char* volume;
    std::vector<std::string> lines;
    // Last, so that a row can leave it out and get "none".
    const char* audio_driver = "none";
};

// GoogleTest finds this through the type's namespace, so it must stay beside StartCase. Without it
// a failing row would be shown as raw bytes.
void PrintTo(const StartCase& start, std::ostream* os)
{
    *os << start.name;
}

class PlayerStart : public testing::TestWithParam<StartCase>
{
};

}

TEST_P(PlayerStart, AppliesTheCommandLineThenEndsNormallyWithTheWriter)
{
    TemporaryFolder folder;
    // Two seconds of stream: the writer soon runs out and closes the pipe, which is what ends the
    // player here.
    PipeWriter writer(folder.get_path() + "/quiva.fifo", make_test_stream(folder.get_path(), "mpeg2video", 2));
    TestWindow window;
    PlayerOptions options;
    options.deinterlace = GetParam().deinterlace;
    options.mute = GetParam().mute;
    options.audio_stream = GetParam().audio_stream;
    options.subtitle_stream = GetParam().subtitle_stream;
    options.volume = GetParam().volume;
    options.audio_driver = GetParam().audio_driver;
    auto player = start_player("fifo://" + writer.get_fifo_path(), window, options);

    EXPECT_EQ(0, player->wait_for_exit(30000)) << player->get_output();
    std::vector<std::string> expected = GetParam().lines;
    // Each row ends the same way, so the table leaves this line out.
    expected.push_back("Xine engine terminating normally");
    EXPECT_EQ(expected, get_progress_lines(player->get_output())) << player->get_output();
    EXPECT_TRUE(writer.is_finished());
}

// Volumes are limited to 0 to 200: 250 gives 200, -5 gives 0. "tvtime" and "standard" switch the
// deinterlacer on, "none" and an empty name leave it off. "1" does not mute, just as "TRUE" does
// not.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PlayerStart,
    testing::Values(
        StartCase{"TvtimeMutedVolumeAboveRange", "tvtime", "true", "1", "2", "250",
                  {"Setting deinterlacer state to true", "Setting audio stream to 1",
                   "Setting subtitle stream to 2", "Setting mute state to true", "Setting volume to 200"}},
        StartCase{"StandardVolumeBelowRange", "standard", "false", "0", "-1", "-5",
                  {"Setting deinterlacer state to true", "Setting audio stream to 0",
                   "Setting subtitle stream to -1", "Setting mute state to false", "Setting volume to 0"}},
        // Only exactly "true" mutes; malformed numbers read their leading digits.
        StartCase{"NoneMalformedNumbers", "none", "TRUE", "3x", "x", "95abc",
                  {"Setting deinterlacer state to false", "Setting audio stream to 3",
                   "Setting subtitle stream to 0", "Setting mute state to false", "Setting volume to 95"}},
        // 2^32 + 100: clamped, not wrapped into range.
        StartCase{"VolumeBeyondInt", "none", "false", "0", "-1", "4294967396",
                  {"Setting deinterlacer state to false", "Setting audio stream to 0",
                   "Setting subtitle stream to -1", "Setting mute state to false", "Setting volume to 200"}},
        StartCase{"EmptyDeinterlacer", "", "1", "0", "-1", "200",
                  {"Setting deinterlacer state to false", "Setting audio stream to 0",
                   "Setting subtitle stream to -1", "Setting mute state to false", "Setting volume to 200"}},
        // libxine crashes reading a pipe without an audio port, so "none" stands in.
        StartCase{"UnknownAudioDriver", "none", "false", "0", "-1", "100",
                  {"Failed to initialise audio driver 'no-such-audio', using 'none'",
                   "Setting deinterlacer state to false", "Setting audio stream to 0",
                   "Setting subtitle stream to -1", "Setting mute state to false", "Setting volume to 100"},
                  "no-such-audio"}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// The GUI hangs up on a player still waiting inside xine_open for the first
// data when channels change quickly: it must end at once, as at any time.
TEST(PlayerHangUp, WhileOpeningEndsThePlayer)
{
    TemporaryFolder folder;
    const std::string fifo = folder.get_path() + "/quiva.fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // A writer that never writes: the player's open succeeds, libxine waits.
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    // With O_RDWR Linux opens a FIFO without waiting for a reader, and the player's open finds a
    // writer at once. O_CLOEXEC keeps this descriptor out of the player, where it would be counted
    // as one more reader.
    ASSERT_GE(writer, 0);
    TestWindow window;
    auto player = start_player("fifo://" + fifo, window);

    // The player's own reader and then libxine's.
    int readers = 0;
    // Looks every 100 ms for about 10 s at most and stops as soon as both readers are there.
    for (int i = 0; i < 100 && readers < 2; i++)
    {
        usleep(100000);
        readers = count_open_descriptors(player->get_pid(), fifo);
    }
    ASSERT_EQ(2, readers) << "libxine never opened the pipe\n" << player->get_output();
    // Sent only after the second open, since an earlier signal would test the start-up before
    // libxine waits on the pipe.
    player->send_signal(SIGHUP);
    // SIGHUP is 1, so the status is 129, in the shell's manner of reporting a death by signal.
    EXPECT_EQ(128 + SIGHUP, player->wait_for_exit(10000)) << player->get_output();
    // The audio stream line is printed after a successful open, so its absence shows that the
    // player was still inside it.
    EXPECT_EQ(std::string::npos, player->get_output().find("Setting audio stream"))
        << "the hang-up came after the open\n" << player->get_output();
    // Held until now because closing it would give the waiting reader an end of file, and the open
    // could return before the signal.
    close(writer);
}

namespace {

// A start that must fail. The arguments are given raw, not through PlayerOptions, since many rows
// are about a wrong number or form of them.
struct FailureCase
{
    const char* name;
    std::vector<std::string> arguments; // after the program name; "WINDOW" is replaced
    // Variables set for this run, such as a DISPLAY that no server answers.
    std::map<std::string, std::string> environment;
    std::vector<std::string> lines;
};

void PrintTo(const FailureCase& failure, std::ostream* os)
{
    *os << failure.name;
}

class PlayerFailure : public testing::TestWithParam<FailureCase>
{
};

const std::string missing_fifo = "fifo:///nonexistent/quiva.fifo";

}

TEST_P(PlayerFailure, PrintsItsMessageAndEndsWith255)
{
    TestWindow window;
    std::vector<std::string> arguments = {player_program};
    for (const std::string& argument : GetParam().arguments)
    {
        // The window's id is known only at run time, so the table holds a placeholder.
        arguments.push_back(argument == "WINDOW" ? window.get_id_text() : argument);
    }
    std::string output;
    EXPECT_EQ(255, run_program(arguments, output, GetParam().environment, 30000)) << output;
    EXPECT_EQ(GetParam().lines, get_progress_lines(output)) << output;
}

// Nine arguments are the right number, and options may follow them. Eight, ten, a stray word after
// an option, and a malformed, repeated or out-of-range option all end with the same message. The
// last three rows have valid arguments and fail one step later each: at the display, at the video
// driver, and at opening the stream, by when the deinterlacer line is already out.
INSTANTIATE_TEST_SUITE_P(
    StartUp, PlayerFailure,
    testing::Values(
        FailureCase{"EightArguments",
                    {missing_fifo, "WINDOW", "xshm", "none", "none", "false", "0", "-1"},
                    {},
                    {"Invalid number of parameters"}},
        FailureCase{"TenArguments",
                    {missing_fifo, "WINDOW", "xshm", "none", "none", "false", "0", "-1", "100", "extra"},
                    {},
                    {"Invalid number of parameters"}},
        FailureCase{"ElevenArgumentsAfterTheOption",
                    {missing_fifo, "WINDOW", "xshm", "none", "none", "false", "0", "-1", "100",
                     "--no-screensaver-inhibit", "extra"},
                    {},
                    {"Invalid number of parameters"}},
        // The control socket never takes standard output's place, and an
        // option comes once with a whole number.
        FailureCase{"ControlOnStandardOutput",
                    {missing_fifo, "WINDOW", "xshm", "none", "none", "false", "0", "-1", "100",
                     "--control-fd=1"},
                    {},
                    {"Invalid number of parameters"}},
        FailureCase{"StartTimeNotANumber",
                    {missing_fifo, "WINDOW", "xshm", "none", "none", "false", "0", "-1", "100",
                     "--start-time=12s"},
                    {},
                    {"Invalid number of parameters"}},
        FailureCase{"StartTimeTwice",
                    {missing_fifo, "WINDOW", "xshm", "none", "none", "false", "0", "-1", "100",
                     "--start-time=1", "--start-time=2"},
                    {},
                    {"Invalid number of parameters"}},
        FailureCase{"StartPositionBeyondTheEnd",
                    {missing_fifo, "WINDOW", "xshm", "none", "none", "false", "0", "-1", "100",
                     "--start-position=65536"},
                    {},
                    {"Invalid number of parameters"}},
        FailureCase{"LiveBufferTwice",
                    {missing_fifo, "WINDOW", "xshm", "none", "none", "false", "0", "-1", "100", "--live-buffer",
                     "--live-buffer"},
                    {},
                    {"Invalid number of parameters"}},
        FailureCase{"NoDisplay",
                    {missing_fifo, "WINDOW", "xshm", "none", "none", "false", "0", "-1", "100"},
                    {{"DISPLAY", ":9999"}},
                    {"XOpenDisplay() failed."}},
        FailureCase{"UnknownVideoDriver",
                    {missing_fifo, "WINDOW", "no-such-driver", "none", "none", "false", "0", "-1", "100"},
                    {},
                    {"Failed to initialise video driver 'no-such-driver'"}},
        FailureCase{"MissingFifo",
                    {missing_fifo, "WINDOW", "xshm", "none", "none", "false", "0", "-1", "100"},
                    {},
                    {"Setting deinterlacer state to false",
                     "Failed to open mrl 'fifo:///nonexistent/quiva.fifo'"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

namespace {

// The two methods the test service offers: Inhibit takes two strings and returns an unsigned
// cookie, UnInhibit takes that cookie back. The reply made in start_screensaver() must keep to
// these types.
const char screensaver_xml[] =
    "<node><interface name='org.gnome.ScreenSaver'>"
    "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='UnInhibit'><arg type='u' direction='in'/></method>"
    "</interface></node>";

// What the test screensaver was asked.
struct ScreensaverCalls
{
    // Guards calls, which the service's handler fills and the test body reads.
    std::mutex mutex;
    // The method's name directly followed by its printed arguments, as in "UnInhibit(uint32
    // 4242,)".
    std::vector<std::string> calls;
};

// The handler keeps a reference to record, so record must outlive the returned service.
std::unique_ptr<DBusTestService> start_screensaver(const std::string& bus_address, ScreensaverCalls& record)
{
    const char* previous = getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied, because the setenv() that follows may invalidate what getenv() returned.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_address.c_str(), 1);
    auto service = std::make_unique<DBusTestService>(
        "org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", screensaver_xml,
        [&record](const std::string& method, GVariant* parameters, GError**) -> GVariant* {
            // TRUE adds type names where the text alone would be ambiguous, hence "uint32 4242" in
            // the expected calls. The comma after it is how GVariant writes a tuple of one. The
            // text is ours to free.
            gchar* text = g_variant_print(parameters, TRUE);
            std::lock_guard<std::mutex> lock(record.mutex);
            record.calls.push_back(method + text);
            g_free(text);
            // A D-Bus reply is a tuple even for a single value, hence "(u)". The cookie 4242 must
            // come back in UnInhibit, which itself returns nothing.
            return method == "Inhibit" ? g_variant_new("(u)", 4242u) : nullptr;
        });
    setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    // The name must be on the bus before a player starts, or its Inhibit call could find nobody
    // there.
    EXPECT_TRUE(service->wait_until_owned(5000));
    return service;
}

// Which parts of the desktop are there, and what the player must log and call in that case.
struct ScreensaverCase
{
    const char* name;
    // False gives the player a bus address that does not exist.
    bool bus;
    bool service;
    std::vector<std::string> log; // in order, among the player's other output
    std::vector<std::string> options = {};
    // The default is one full pair of calls, with the cookie from the reply handed back. It is
    // compared only in rows that have a service.
    std::vector<std::string> calls = {"Inhibit('Quiva Player', 'Watching TV')", "UnInhibit(uint32 4242,)"};
};

void PrintTo(const ScreensaverCase& screensaver, std::ostream* os)
{
    *os << screensaver.name;
}

class PlayerScreensaver : public testing::TestWithParam<ScreensaverCase>
{
};

}

TEST_P(PlayerScreensaver, InhibitsWhilePlayingAndNeverStopsPlayback)
{
    // Locals are destroyed in reverse order: the service goes before the record its handler writes
    // to and before the bus it is connected to.
    PrivateBus bus;
    ScreensaverCalls record;
    std::unique_ptr<DBusTestService> service;
    if (GetParam().service)
    {
        service = start_screensaver(bus.get_address(), record);
    }
    TemporaryFolder folder;
    PipeWriter writer(folder.get_path() + "/quiva.fifo", make_test_stream(folder.get_path(), "mpeg2video", 2));
    TestWindow window;
    PlayerOptions options;
    // Set for the player alone, whose screensaver calls thus go to the private bus or nowhere.
    options.environment["DBUS_SESSION_BUS_ADDRESS"] =
        GetParam().bus ? bus.get_address() : "unix:path=/nonexistent/bus";
    options.options = GetParam().options;
    auto player = start_player("fifo://" + writer.get_fifo_path(), window, options);

    // The same in all rows: a missing bus or service must not change how playback ends. Waiting
    // here also means that the output and the recorded calls are complete before they are
    // compared.
    EXPECT_EQ(0, player->wait_for_exit(30000)) << player->get_output();
    const std::string& output = player->get_output();
    size_t at = 0;
    for (const std::string& line : GetParam().log)
    {
        // Searches on from the previous match, so other output may lie between, but a line found
        // only before that match fails.
        at = output.find(line, at);
        ASSERT_NE(std::string::npos, at) << "missing or out of order: " << line << "\n" << output;
    }
    EXPECT_TRUE(contains(get_progress_lines(output), "Xine engine terminating normally")) << output;
    if (GetParam().service)
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        // The whole list is compared, so a repeated or unexpected call fails as well.
        EXPECT_EQ(GetParam().calls, record.calls);
    }
}

// "WithoutService" has a bus on which nobody owns the screensaver's name, "WithoutBus" not even a
// bus. "ToldNotToInhibit" runs the service all the same, so that its empty list of calls proves
// the player made none.
INSTANTIATE_TEST_SUITE_P(
    Bus, PlayerScreensaver,
    testing::Values(
        ScreensaverCase{"WithService", true, true,
                        {"Setting volume", "Got screensaver inhibit cookie: 4242", "Screensaver inhibited",
                         "Screensaver uninhibited"}},
        ScreensaverCase{"WithoutService", true, false,
                        {"Failed to call Inhibit method", "Screensaver is not currently inhibited"}},
        ScreensaverCase{"WithoutBus", false, false,
                        {"Failed to get DBus session", "No DBus connection, can't (un)inhibit",
                         "No DBus connection, can't (un)inhibit"}},
        ScreensaverCase{"ToldNotToInhibit", true, true,
                        {"Setting volume", "Not inhibiting the screensaver, as told"},
                        {"--no-screensaver-inhibit"},
                        {}}),
    [](const testing::TestParamInfo<ScreensaverCase>& info) { return std::string(info.param.name); });
