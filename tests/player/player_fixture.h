#ifndef QUIVA_TESTS_PLAYER_PLAYER_FIXTURE_H
#define QUIVA_TESTS_PLAYER_PLAYER_FIXTURE_H

#include "tests/support/child_process.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Pieces for running the real quiva-player under the test run's Xvfb: test
// streams from ffmpeg, a writer feeding them into a FIFO, an X window to draw
// into and look at, and a private bus for screensaver tests.

const std::string player_program = QUIVA_BINARY_DIR "/player/quiva-player";

class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& get_path() const { return path; }

private:
    std::string path;
};

// A transport stream of SMPTE bars (or ffmpeg's moving test source) with a
// stereo sine tone, written by ffmpeg. video_codec: "mpeg2video" or "libx264".
// A mux rate (such as "6M") pads it to a constant rate as broadcasters do;
// without, ffmpeg's variable-rate mux lets the sound fall behind its time
// stamps by tenths of a second.
std::string make_test_stream(const std::string& folder, const std::string& video_codec, int seconds,
                             const std::string& pattern = "smptebars", const std::string& size = "320x240",
                             const std::string& mux_rate = "");

// Creates a FIFO and, once a reader opens it, feeds it from a thread, then
// closes it (the end of the stream for the reader). By default it writes a
// file as fast as the reader takes it; a feed of its own may pace it.
class PipeWriter
{
public:
    // Writes to the open FIFO until done or until stopping is set.
    using Feed = std::function<void(int fd, const std::atomic<bool>& stopping)>;

    PipeWriter(const std::string& fifo_path, const std::string& file_path);
    PipeWriter(const std::string& fifo_path, Feed feed);
    ~PipeWriter();
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    const std::string& get_fifo_path() const { return fifo_path; }
    bool is_finished() const { return finished; }

private:
    void write_all();

    std::string fifo_path;
    Feed feed;
    std::atomic<bool> stopping;
    std::atomic<bool> finished;
    std::thread thread;
};

// Another program's window, looked at but not owned.
struct ExistingWindow
{
    unsigned long id;
};

// A mapped top-level window on its own X connection, as the GUI's video area.
class TestWindow
{
public:
    TestWindow(int width = 320, int height = 240);
    explicit TestWindow(ExistingWindow existing);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    unsigned long get_id() const { return window; }
    std::string get_id_text() const { return std::to_string(window); }

    // As the GUI's layout would; returns once the server has done it.
    void resize(int new_width, int new_height);
    // Sends a KeyPress then a KeyRelease, as the GUI does.
    void send_key(unsigned int keycode, unsigned int state);
    // Shares of the window's pixels in each of the SMPTE bar colours and in
    // black, from a screenshot of the window.
    std::map<std::string, double> get_colour_shares();
    // The raw picture, to compare two moments.
    std::vector<unsigned long> get_pixels();

private:
    // Xlib stays out of this header: its macros clash with gtest's names.
    struct _XDisplay* display;
    unsigned long window;
    bool owned;
    int width;
    int height;
};

// True when at least min_share of the window shows each of the six
// saturated bar colours, i.e. the test pattern is drawn.
bool shows_colour_bars(TestWindow& window, double min_share = 0.02);
// Waits up to timeout_ms for shows_colour_bars.
bool wait_for_colour_bars(TestWindow& window, int timeout_ms);
// Long enough for the first picture of a sanitized player beside a busy
// suite; the streams of the tests run for 20 s or more.
constexpr int first_picture_timeout_ms = 15000;

// Waits up to timeout_ms for two screenshots a quarter second apart to differ.
bool wait_for_moving_picture(TestWindow& window, int timeout_ms);

// A dbus-daemon of our own, so that tests about the screensaver service do
// not see each other's service.
class PrivateBus
{
public:
    PrivateBus();
    const std::string& get_address() const { return address; }

private:
    std::unique_ptr<ChildProcess> daemon;
    std::string address;
};

struct PlayerOptions
{
    std::string program = player_program;
    std::string video_driver = "xshm";
    std::string audio_driver = "none";
    std::string deinterlace = "none";
    std::string mute = "false";
    std::string audio_stream = "0";
    std::string subtitle_stream = "-1";
    std::string volume = "100";
    std::vector<std::string> options; // after the nine arguments
    std::map<std::string, std::string> environment = {{"G_MESSAGES_DEBUG", "all"}};
};

std::unique_ptr<ChildProcess> start_player(const std::string& mrl, const TestWindow& window,
                                           const PlayerOptions& options = PlayerOptions());

// The player's progress lines, prefix removed, in order.
std::vector<std::string> get_progress_lines(const std::string& output);

#endif
