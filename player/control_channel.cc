#include "player/control_channel.h"

#include "player/control_command.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

ControlChannel::ControlChannel(int fd) : fd(fd), overlong(false)
{
    if (fd >= 0)
    {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

ControlChannel::~ControlChannel()
{
    if (fd >= 0)
    {
        close(fd);
    }
}

void ControlChannel::read_available()
{
    if (fd < 0)
    {
        return;
    }
    char buffer[512];
    for (;;)
    {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count <= 0)
        {
            return;
        }
        for (ssize_t i = 0; i < count; i++)
        {
            if (buffer[i] == '\n')
            {
                pending += '\n';
                overlong = false;
            }
            else if (!overlong)
            {
                pending += buffer[i];
                // Kept one past the limit, so that the line is refused whole.
                const size_t line_start = pending.rfind('\n') == std::string::npos ? 0 : pending.rfind('\n') + 1;
                overlong = pending.size() - line_start > longest_control_line;
            }
        }
    }
}

bool ControlChannel::next_line(std::string& line)
{
    read_available();
    const size_t end = pending.find('\n');
    if (end == std::string::npos)
    {
        return false;
    }
    line = pending.substr(0, end);
    pending.erase(0, end + 1);
    return true;
}

void ControlChannel::send_line(const std::string& line)
{
    if (fd < 0)
    {
        return;
    }
    const std::string text = line + "\n";
    // MSG_NOSIGNAL: a GUI that went away must not end the player by SIGPIPE.
    // A failed send is not retried (see the header).
    send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}
