#include "playback/player_control.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A report is short; more than this without a newline is no report.
const size_t longest_report = 256;

}

bool parse_position_report(const std::string& line, PlaybackPosition& position)
{
    std::istringstream words(line);
    std::string verb;
    std::string state;
    long long position_ms = -1;
    long long length_ms = -1;
    if (!(words >> verb >> position_ms >> length_ms >> state) || verb != "position" || position_ms < 0 ||
        length_ms < 0 || position_ms > INT32_MAX || length_ms > INT32_MAX || (state != "playing" && state != "paused"))
    {
        return false;
    }
    std::string rest;
    if (words >> rest)
    {
        return false;
    }
    position.position_ms = static_cast<int>(position_ms);
    position.length_ms = static_cast<int>(length_ms);
    position.paused = state == "paused";
    return true;
}

PlayerControl::PlayerControl(int fd) : fd(fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    watch = Glib::signal_io().connect(sigc::mem_fun(*this, &PlayerControl::on_readable), fd,
                                      Glib::IO_IN | Glib::IO_HUP | Glib::IO_ERR);
}

PlayerControl::~PlayerControl()
{
    watch.disconnect();
    close(fd);
}

void PlayerControl::send_command(const std::string& line)
{
    const std::string text = line + "\n";
    if (send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
    {
        g_debug("Failed to send player command '%s': %s", line.c_str(), strerror(errno));
    }
}

bool PlayerControl::on_readable(Glib::IOCondition)
{
    char buffer[1024];
    const ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count < 0 && (errno == EAGAIN || errno == EINTR))
    {
        return true;
    }
    if (count <= 0)
    {
        // The player has gone; the main window's watch of the process notices.
        return false;
    }
    pending.append(buffer, count);
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos)
    {
        handle_line(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    if (pending.size() > longest_report)
    {
        g_debug("Player report too long, dropped");
        pending.clear();
    }
    return true;
}

void PlayerControl::handle_line(const std::string& line)
{
    PlaybackPosition position;
    if (!parse_position_report(line, position))
    {
        g_debug("Ignoring player report '%s'", line.c_str());
        return;
    }
    position_signal.emit(position);
}
