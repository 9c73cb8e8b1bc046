/*
 * Surrounds the real player with what it needs and judges it from outside. ffmpeg writes a test
 * stream into a temporary folder, a thread pushes that file through a FIFO, and the player,
 * started as a child process, draws into an X window whose screenshots are then searched for the
 * colours of the test pattern. The window has to exist before the player starts, because its id
 * goes on the command line. Setup that fails throws, while the waiting functions return false and
 * leave the verdict to the test.
 */
#include "tests/player/player_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

TemporaryFolder::TemporaryFolder()
{
    // g_mkdtemp replaces the XXXXXX in place, so name has to be writable memory and holds the real
    // folder only after the call.
    gchar* name = g_build_filename(g_get_tmp_dir(), "quiva-player-test-XXXXXX", nullptr);
    if (g_mkdtemp(name) == nullptr)
    {
        // A constructor that throws gets no destructor call, so name is freed here as well.
        g_free(name);
        throw std::runtime_error("cannot create a temporary folder");
    }
    path = name;
    g_free(name);
}

// Objects declared after the folder are destroyed before it: a PipeWriter has joined its thread
// and removed its FIFO by the time rm runs.
TemporaryFolder::~TemporaryFolder()
{
    std::string output;
    run_program({"rm", "-rf", path}, output);
}

std::string make_test_stream(const std::string& folder, const std::string& video_codec, int seconds,
                             const std::string& pattern, const std::string& size, const std::string& mux_rate)
{
    // The name holds everything that tells two streams apart except the length, for example
    // smptebars-320x240-libx264.ts. A second call that differs only in seconds therefore writes
    // over the first file, which -y permits.
    const std::string path = folder + "/" + pattern + "-" + size + "-" + video_codec + mux_rate + ".ts";
    const std::string duration = std::to_string(seconds);
    // At 25 pictures a second, -g 12 puts a key frame at least every 0.48 s, so a decoder that
    // joins late soon finds a place to begin. ffmpeg applies options to the output named after
    // them, which is why the path is appended last.
    std::vector<std::string> arguments = {
        "ffmpeg", "-nostdin", "-loglevel", "error", "-y",
        "-f", "lavfi", "-i", pattern + "=size=" + size + ":rate=25:duration=" + duration,
        "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=" + duration,
        "-ac", "2", "-c:v", video_codec, "-b:v", size == "320x240" ? "1M" : "4M", "-g", "12", "-pix_fmt", "yuv420p"};
    if (video_codec == "libx264")
    {
        arguments.insert(arguments.end(), {"-preset", "ultrafast", "-tune", "zerolatency"});
    }
    arguments.insert(arguments.end(), {"-c:a", "mp2", "-b:a", "128k"});
    if (!mux_rate.empty())
    {
        arguments.insert(arguments.end(), {"-muxrate", mux_rate});
    }
    arguments.insert(arguments.end(), {"-f", "mpegts", path});
    // The limit grows with the stream but never falls below a minute: 30 s of stream gives 60000,
    // 90 s gives 90000.
    std::string output;
    // ffmpeg makes these streams many times faster than they play.
    if (run_program(arguments, output, {}, std::max(60000, seconds * 1000)) != 0)
    {
        throw std::runtime_error("ffmpeg failed: " + output);
    }
    return path;
}

namespace {

// A file that cannot be opened skips the loop, and the reader then sees a stream that ends without
// data. The flag is looked at once per block of 64 packets of 188 bytes, so stopping waits for at
// most the one write in progress.
void copy_file(const std::string& file_path, int out, const std::atomic<bool>& stopping)
{
    int in = open(file_path.c_str(), O_RDONLY);
    char buffer[188 * 64];
    ssize_t n = 0;
    while (in >= 0 && !stopping && (n = read(in, buffer, sizeof(buffer))) > 0)
    {
        // With SIGPIPE ignored, a reader that has gone shows up here as a failed write and ends
        // the copy.
        if (write(out, buffer, n) != n)
        {
            break;
        }
    }
    if (in >= 0)
    {
        close(in);
    }
}

}

// The lambda takes file_path by value because it runs in the writer's thread, where the
// constructor's argument may already be gone.
PipeWriter::PipeWriter(const std::string& fifo_path, const std::string& file_path)
    : PipeWriter(fifo_path, [file_path](int out, const std::atomic<bool>& stopping) {
          copy_file(file_path, out, stopping);
      })
{
}

PipeWriter::PipeWriter(const std::string& fifo_path, Feed feed)
    : fifo_path(fifo_path), feed(std::move(feed)), stopping(false), finished(false)
{
    // The reader may go away while we write; that is its business.
    signal(SIGPIPE, SIG_IGN);
    // mkfifo refuses a path that already exists, so each writer needs a name of its own.
    if (mkfifo(fifo_path.c_str(), 0600) != 0)
    {
        throw std::runtime_error("mkfifo failed for " + fifo_path);
    }
    // Started last, since write_all uses the other members and opens the FIFO by its name.
    thread = std::thread([this]() { write_all(); });
}

PipeWriter::~PipeWriter()
{
    // Set before the pipe is drained; otherwise a write released below would be followed by the
    // next block.
    stopping = true;
    // Releases a writer still blocked in open() when no player ever read, and
    // drains the pipe so that one blocked in write() gets to see the flag.
    int fd = open(fifo_path.c_str(), O_RDONLY | O_NONBLOCK);
    // read gives 0 while no writer has the FIFO open and -1 while an open one is empty; both mean
    // waiting a millisecond and trying again. The loop ends only through finished, which write_all
    // sets on every path.
    char buffer[65536];
    while (!finished)
    {
        if (fd < 0 || read(fd, buffer, sizeof(buffer)) <= 0)
        {
            usleep(1000);
        }
    }
    thread.join();
    if (fd >= 0)
    {
        close(fd);
    }
    // Comes after the join because the thread opens the FIFO by name.
    unlink(fifo_path.c_str());
}

// Blocks in open until a reader appears, so a writer may be created long before its player.
// Closing the descriptor is what the reader sees as the end of the stream. finished is set even
// when the open failed, or the destructor would wait forever.
void PipeWriter::write_all()
{
    int out = open(fifo_path.c_str(), O_WRONLY);
    if (out >= 0)
    {
        feed(out, stopping);
        close(out);
    }
    finished = true;
}

TestWindow::TestWindow(int width, int height)
    : display(XOpenDisplay(nullptr)), window(0), owned(true), width(width), height(height)
{
    if (display == nullptr)
    {
        throw std::runtime_error("no X display (the tests run under ./run's Xvfb)");
    }
    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                 BlackPixel(display, screen), BlackPixel(display, screen));
    // Off-screen storage of its own: tests run side by side on one display,
    // and a screenshot must show this window even where another lies over it.
    XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
    // Must precede the mapping: without this mask the server sends no MapNotify and the loop below
    // would never end. Other structure events that arrive first are skipped.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XEvent event;
    do
    {
        XNextEvent(display, &event);
    } while (event.type != MapNotify);
}

// The size comes from the server because get_pixels asks for exactly this rectangle. owned stays
// false, so the destructor leaves the window to its program.
TestWindow::TestWindow(ExistingWindow existing)
    : display(XOpenDisplay(nullptr)), window(existing.id), owned(false), width(0), height(0)
{
    XWindowAttributes attributes;
    if (display == nullptr || XGetWindowAttributes(display, window, &attributes) == 0)
    {
        throw std::runtime_error("cannot look at window " + std::to_string(existing.id));
    }
    width = attributes.width;
    height = attributes.height;
    XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
    // Xlib only queues requests; this makes sure the redirection is in force before the first
    // screenshot.
    XSync(display, False);
}

TestWindow::~TestWindow()
{
    if (owned)
    {
        XDestroyWindow(display, window);
    }
    XCloseDisplay(display);
}

// No resize events are read here, so the new size is noted by hand for get_pixels once the server
// has processed the request.
void TestWindow::resize(int new_width, int new_height)
{
    XResizeWindow(display, window, new_width, new_height);
    XSync(display, False);
    width = new_width;
    height = new_height;
}

void TestWindow::send_key(unsigned int keycode, unsigned int state)
{
    XKeyEvent event = {};
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.x = event.y = event.x_root = event.y_root = 1;
    event.state = state;
    event.keycode = keycode;
    event.same_screen = True;
    // Both events go out under KeyPressMask, so the release reaches the same clients as the press:
    // those that selected key presses on the window or, failing that, on an ancestor.
    for (int type : {KeyPress, KeyRelease})
    {
        event.type = type;
        XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
    }
    XFlush(display);
}

// Returns the pixels row by row, pixel (x, y) at y * width + x, or an empty vector when the server
// gives no image. Callers cope with that: the colour shares stay zero, and two empty pictures
// count as equal.
std::vector<unsigned long> TestWindow::get_pixels()
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        return pixels;
    }
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++)
    {
        for (int x = 0; x < width; x++)
        {
            pixels.push_back(XGetPixel(image, x, y));
        }
    }
    XDestroyImage(image);
    return pixels;
}

std::map<std::string, double> TestWindow::get_colour_shares()
{
    // Bars are at 75 %: a channel is "on" above 120 and "off" below 70.
    static const std::map<int, std::string> names = {
        {0b110, "yellow"}, {0b011, "cyan"}, {0b010, "green"}, {0b101, "magenta"},
        {0b100, "red"},    {0b001, "blue"}, {0b000, "black"}};
    std::map<std::string, double> shares;
    // Every name gets an entry, so that shows_colour_bars can use at() for a colour that does not
    // appear.
    for (const auto& name : names)
    {
        shares[name.second] = 0.0;
    }
    const std::vector<unsigned long> pixels = get_pixels();
    for (unsigned long pixel : pixels)
    {
        const int channels[] = {int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)};
        int pattern = 0;
        bool clear = true;
        for (int channel : channels)
        {
            // Builds the key from red, green and blue in that order. (180, 180, 16) gives 0b110,
            // yellow; (180, 90, 16) is not clear, as 90 lies between the limits, and counts for
            // nothing. White, 0b111, has no name and is left out too.
            pattern = pattern << 1 | (channel > 120 ? 1 : 0);
            clear = clear && (channel > 120 || channel < 70);
        }
        auto name = names.find(pattern);
        if (clear && name != names.end())
        {
            // Divides by all pixels, not just the recognised ones. In a 320x240 window a share of
            // 0.02 is 1536 of 76800 pixels.
            shares[name->second] += 1.0 / pixels.size();
        }
    }
    return shares;
}

bool shows_colour_bars(TestWindow& window, double min_share)
{
    const std::map<std::string, double> shares = window.get_colour_shares();
    for (const char* colour : {"yellow", "cyan", "green", "magenta", "red", "blue"})
    {
        if (shares.at(colour) < min_share)
        {
            return false;
        }
    }
    return true;
}

// Counts only the sleeps, so the screenshots come on top of timeout_ms. A timeout of 0 looks at
// nothing and returns false.
bool wait_for_colour_bars(TestWindow& window, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 100)
    {
        if (shows_colour_bars(window))
        {
            return true;
        }
        usleep(100000);
    }
    return false;
}

bool wait_for_moving_picture(TestWindow& window, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 250)
    {
        const std::vector<unsigned long> before = window.get_pixels();
        // At 25 pictures a second a playing stream moves on by about six pictures in this time.
        usleep(250000);
        if (window.get_pixels() != before)
        {
            return true;
        }
    }
    return false;
}

PrivateBus::PrivateBus()
{
    daemon = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address"});
    // The newline shows that the address has been printed in full; without waiting for it the
    // address could be cut short.
    if (!daemon->wait_for_output("\n", 10000))
    {
        throw std::runtime_error("dbus-daemon did not start: " + daemon->get_output());
    }
    const std::string& output = daemon->get_output();
    address = output.substr(0, output.find('\n'));
}

std::unique_ptr<ChildProcess> start_player(const std::string& mrl, const TestWindow& window,
                                           const PlayerOptions& options)
{
    // The player knows its arguments by position, so the order is fixed: the program, nine
    // arguments, then any extra options. Only the window's id is passed on, so the caller has to
    // keep the window for as long as the player draws.
    std::vector<std::string> arguments{options.program, mrl, window.get_id_text(), options.video_driver,
                                       options.audio_driver, options.deinterlace, options.mute,
                                       options.audio_stream, options.subtitle_stream, options.volume};
    arguments.insert(arguments.end(), options.options.begin(), options.options.end());
    return std::make_unique<ChildProcess>(arguments, options.environment);
}

std::vector<std::string> get_progress_lines(const std::string& output)
{
    static const std::string prefix = "quiva-player (xine): ";
    std::vector<std::string> lines;
    std::istringstream stream(output);
    std::string line;
    while (std::getline(stream, line))
    {
        // The prefix may stand anywhere in the line, so whatever a logger puts before it is
        // dropped too. Lines without it, such as libxine's own messages, are skipped.
        const size_t at = line.find(prefix);
        if (at != std::string::npos)
        {
            lines.push_back(line.substr(at + prefix.size()));
        }
    }
    return lines;
}
