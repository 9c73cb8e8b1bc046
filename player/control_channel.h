#ifndef QUIVA_PLAYER_CONTROL_CHANNEL_H
#define QUIVA_PLAYER_CONTROL_CHANNEL_H

#include <string>

// The player's end of the GUI's control socket (see control_command.h):
// lines in, lines out, never blocking the event loop. A line longer than a
// command may be is read to its end and handed on whole-cut, so that it is
// refused as one. The player owns the descriptor once it is given; with -1
// there is no channel: nothing arrives and nothing is sent.
class ControlChannel
{
public:
    explicit ControlChannel(int fd);
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    // The next whole line that has arrived, without its newline; false when
    // none has (yet), or the GUI has closed its end.
    bool next_line(std::string& line);
    // Sends a line; dropped when the socket is full or the GUI has gone, as
    // the next report says the same again.
    void send_line(const std::string& line);

private:
    void read_available();

    int fd;
    std::string pending;
    bool overlong;
};

#endif
