/*
 * Starts the real player on a generated recording and talks to it over one end of a socket pair,
 * writing command lines and parsing the position lines that come back. The fixture's start()
 * passes the other end on the player's command line, closes our copy of it and waits for a first
 * report, so a test's commands go to a player that already answers. After a command a test reads
 * on until a report matches, since reports from before the command may still be queued. The
 * recording is made once for the fixture's tests, while window, socket and player are new for
 * each. The last test plays from a FIFO instead, where no report may come.
 */
#include "tests/player/player_fixture.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

// The control socket of a player that plays a recording: it reports where it
// plays, seeks, pauses, and refuses what is no command while playing on.

namespace {

// The numbers and state of a line such as "position 25010 40000 playing". A caller's Report keeps
// its -1 defaults when no line matched, because wait_for_report fills it on success alone.
struct Report
{
    int position_ms = -1;
    int length_ms = -1;
    std::string state;
};

// Our end of the socket; the other end is left open across exec for the
// player, ours is not.
class ControlSocket
{
public:
    ControlSocket()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        {
            throw std::runtime_error("socketpair failed");
        }
        // A copy of our end inside the player would keep the connection open there, and the player
        // could not see it close when we go away.
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    }
    ~ControlSocket()
    {
        close(fds[0]);
        // close_player_end() leaves -1 here, which stops the same number from being closed again
        // after it may have gone to another file.
        if (fds[1] >= 0)
        {
            close(fds[1]);
        }
    }
    // The number stays valid in the player because a descriptor keeps its number across fork and
    // exec. Ask for it before close_player_end(), after which it would read -1.
    std::string get_option() const { return "--control-fd=" + std::to_string(fds[1]); }
    // Once the player has its copy.
    void close_player_end()
    {
        // While we hold this copy, our read() gets no end of file even if the player has exited.
        // It must stay open until the player has been started.
        close(fds[1]);
        fds[1] = -1;
    }
    void send(const std::string& line)
    {
        // The newline ends the command, so an empty line goes out as a bare newline and is a
        // command of its own. A short write counts as a failure.
        const std::string text = line + "\n";
        ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fds[0], text.data(), text.size()));
    }
    // The next report that satisfies accept, within timeout_ms.
    bool wait_for_report(const std::function<bool(const Report&)>& accept, int timeout_ms, Report& report)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline)
        {
            std::string line;
            // Waiting in slices of 100 ms brings the loop back to the deadline check even when the
            // player says nothing.
            if (!read_line(line, 100))
            {
                continue;
            }
            // Kept whether or not it matches, so that a failure message can show what the player
            // said last.
            last_line = line;
            std::istringstream words(line);
            std::string verb;
            Report read;
            // All four words must parse before accept sees the report; a line with another verb or
            // a missing field is dropped. Reports come in the order they were sent, so the first
            // one looked at may be older than the call.
            if (words >> verb >> read.position_ms >> read.length_ms >> read.state && verb == "position" &&
                accept(read))
            {
                report = read;
                return true;
            }
        }
        return false;
    }

    const std::string& get_last_line() const { return last_line; }

private:
    bool read_line(std::string& line, int timeout_ms)
    {
        size_t end;
        // A stream socket keeps no line boundaries: one read may bring half a line or several.
        // What follows the first newline stays in pending for the next call, and so does half a
        // line when the wait times out.
        while ((end = pending.find('\n')) == std::string::npos)
        {
            pollfd ready = {fds[0], POLLIN, 0};
            char buffer[256];
            if (poll(&ready, 1, timeout_ms) <= 0)
            {
                return false;
            }
            // Zero means that the other end is closed, a negative count is an error; neither gives
            // a line.
            const ssize_t count = read(fds[0], buffer, sizeof(buffer));
            if (count <= 0)
            {
                return false;
            }
            pending.append(buffer, count);
        }
        line = pending.substr(0, end);
        pending.erase(0, end + 1);
        return true;
    }

    int fds[2];
    std::string pending;
    std::string last_line;
};

// Takes the next unread report whatever it says, for tests that need a starting point or want to
// show that none comes.
bool any_report(const Report&)
{
    return true;
}

class RecordingPlayer : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new TemporaryFolder();
        // The tests only read the 40 s stream, so they can share it.
        recording = make_test_stream(folder->get_path(), "mpeg2video", 40, "testsrc");
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }

    // A negative start_ms leaves the start option out. The strings in more follow it on the
    // command line unchanged.
    void start(int start_ms = -1, const std::vector<std::string>& more = {})
    {
        PlayerOptions options;
        options.options = {control.get_option()};
        if (start_ms >= 0)
        {
            options.options.push_back("--start-time=" + std::to_string(start_ms));
        }
        options.options.insert(options.options.end(), more.begin(), more.end());
        player = start_player(recording, window, options);
        // Only now, as the player must have inherited the descriptor first.
        control.close_player_end();
        Report first;
        ASSERT_TRUE(control.wait_for_report(any_report, 15000, first)) << player->get_output();
    }

    // Waits for a report within tolerance_ms of expected_ms.
    void expect_position_near(int expected_ms, int tolerance_ms, const char* state = "playing")
    {
        Report report;
        // Place and state must match in one and the same report. Reports left over from before a
        // seek are passed over as long as they lie outside the tolerance.
        EXPECT_TRUE(control.wait_for_report(
            [&](const Report& r) { return abs(r.position_ms - expected_ms) <= tolerance_ms && r.state == state; },
            5000, report))
            << "no report near " << expected_ms << " ms, " << state << ", last " << control.get_last_line() << "\n"
            << player->get_output();
    }

    static TemporaryFolder* folder;
    static std::string recording;
    TestWindow window;
    ControlSocket control;
    // Declared last and so destroyed first, while the window and the socket still exist.
    std::unique_ptr<ChildProcess> player;
};

TemporaryFolder* RecordingPlayer::folder = nullptr;
std::string RecordingPlayer::recording;

}

TEST_F(RecordingPlayer, ReportsAPositionThatMovesAndTheLength)
{
    start();
    Report first;
    ASSERT_TRUE(control.wait_for_report(any_report, 2000, first));
    EXPECT_NEAR(40000, first.length_ms, 1500);
    Report later;
    EXPECT_TRUE(control.wait_for_report([&](const Report& r) { return r.position_ms >= first.position_ms + 1000; },
                                        5000, later))
        << player->get_output();
    EXPECT_TRUE(wait_for_moving_picture(window, first_picture_timeout_ms));
}

TEST_F(RecordingPlayer, SeeksToATimeAndByStepsWithinTheRecording)
{
    start();
    control.send("seek-to 25000");
    expect_position_near(25000, 1500);
    // Relative to where the player is by then: about 25000 - 10000 = 15000. The tolerance takes in
    // the time played in between.
    control.send("seek-by -10000");
    expect_position_near(15000, 1500);
    // About 15000 + 60000 = 75000, far past the 40000 of the recording; a report from 37500 to
    // 40500 passes.
    control.send("seek-by +60000"); // beyond the end: stops short of it
    expect_position_near(39000, 1500);
    control.send("seek-by -3600000"); // before the start: the start
    expect_position_near(0, 1500);
    EXPECT_TRUE(wait_for_moving_picture(window, first_picture_timeout_ms));
}

TEST_F(RecordingPlayer, StartsAtTheGivenTime)
{
    start(30000);
    expect_position_near(30000, 2000);
}

// The live buffer's places are bytes: a share of the file, as the start and
// as a seek, the file named a transport stream whatever it starts with.
// libxine counts the time of such a start from where it began, so the seek
// shows as a step: from three quarters of the 40 s to one quarter is 20 s back.
TEST_F(RecordingPlayer, StartsAndSeeksAtAShareOfTheFile)
{
    // Places count in parts of 65536: 49152 is three quarters and 16384 one quarter. The half
    // between them is 20000 ms of the 40 s.
    start(-1, {"--live-buffer", "--start-position=49152"});
    EXPECT_TRUE(wait_for_moving_picture(window, first_picture_timeout_ms));
    Report before;
    ASSERT_TRUE(control.wait_for_report(any_report, 2000, before));
    control.send("seek-position 16384");
    Report after;
    // The expected position can be negative: from 3000 before the seek, reports between -19500 and
    // -14500 match.
    EXPECT_TRUE(control.wait_for_report(
        [&](const Report& r) { return abs(r.position_ms - (before.position_ms - 20000)) <= 2500; }, 5000, after))
        << "before the seek " << before.position_ms << " ms, last " << control.get_last_line() << "\n"
        << player->get_output();
}

TEST_F(RecordingPlayer, PausesInPlaceAndSeeksWhilePaused)
{
    start();
    control.send("pause");
    Report paused;
    ASSERT_TRUE(control.wait_for_report([](const Report& r) { return r.state == "paused"; }, 3000, paused));
    usleep(800000);
    expect_position_near(paused.position_ms, 100, "paused");
    // A seek must not end the pause, so the new place has to be reported with the state still
    // "paused".
    control.send("seek-to 20000");
    expect_position_near(20000, 1500, "paused");
    control.send("resume");
    Report resumed;
    // The seek may land up to 1500 ms past 20000, so a position above 20500 alone would not show
    // that playing went on; the state has to say so too.
    EXPECT_TRUE(control.wait_for_report([](const Report& r) { return r.position_ms > 20500 && r.state == "playing"; },
                                        5000, resumed))
        << player->get_output();
}

TEST_F(RecordingPlayer, RefusesWhatIsNoCommandAndPlaysOn)
{
    start();
    // Unknown verbs, missing, signed, trailing or extra words, wrong case, an empty line, and
    // numbers out of range: 99999999999 does not fit 32 bits, and 65536 is one past the last
    // place.
    const std::vector<std::string> bad = {
        "jump 5", "seek-to", "seek-to -5", "seek-to 12x", "seek-by", "seek-by 99999999999", "PAUSE",
        "pause now", "", "seek-to " + std::string(200, '9'), "seek-position 65536", "seek-position -1",
        "seek-position",
    };
    for (const std::string& line : bad)
    {
        control.send(line);
    }
    // A good command after all the bad ones shows that the player still reads the socket and takes
    // commands.
    control.send("seek-to 10000");
    expect_position_near(10000, 1500);
    for (const std::string& line : bad)
    {
        // The player prints at most 64 characters of a refused line: of the one with 200 nines,
        // "seek-to " and 56 nines remain.
        const std::string shown = line.substr(0, 64);
        EXPECT_TRUE(player->wait_for_output("Refused command '" + shown + "'\n", 2000))
            << line << "\n" << player->get_output();
    }
}

TEST(LivePlayerControl, RefusesSeeksAndReportsNoPosition)
{
    TemporaryFolder folder;
    const std::string stream = make_test_stream(folder.get_path(), "mpeg2video", 30);
    PipeWriter writer(folder.get_path() + "/quiva.fifo", stream);
    TestWindow window;
    ControlSocket control;
    PlayerOptions options;
    options.options = {control.get_option()};
    std::unique_ptr<ChildProcess> player = start_player("fifo://" + writer.get_fifo_path(), window, options);
    control.close_player_end();
    // A live stream gives no first report to wait for, so the picture tells that the player is
    // running.
    ASSERT_TRUE(wait_for_colour_bars(window, first_picture_timeout_ms)) << player->get_output();
    control.send("seek-to 5000");
    EXPECT_TRUE(player->wait_for_output("Refused command 'seek-to 5000'", 5000)) << player->get_output();
    Report report;
    // Nothing has read the socket until here, so a report sent at any time since the start would
    // still be queued and be found.
    EXPECT_FALSE(control.wait_for_report(any_report, 1000, report));
}
