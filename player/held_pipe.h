#ifndef QUIVA_PLAYER_HELD_PIPE_H
#define QUIVA_PLAYER_HELD_PIPE_H

#include <string>

// The player's own reader on the FIFO that a "fifo:" MRL names, and the MRL
// libxine is given for it.
//
// libxine's probing input plugins open and close the FIFO before the real
// open, which would hand the writer EPIPE; a reader of our own, opened
// blocking (so that a writer exists when libxine looks), keeps the pipe open
// until the player exits.
//
// libxine's "fifo:" input puts the stream under its buffer control, which
// holds a live stream back until 2 s of it are queued (or 5 s, when it does
// not know the stream to be live). So the FIFO goes to libxine's plain file
// input instead, with its transport stream demuxer named: without a name
// libxine cannot probe a pipe and falls back to a general demuxer that plays
// live input unevenly. Such a stream is live and needs its clock followed
// (see ClockFollower).
class HeldPipe
{
public:
    // A bare absolute path is given to libxine's file input as such. For
    // other MRLs, or a FIFO that cannot be opened (libxine then reports the
    // failure), nothing is held and the MRL is used unchanged.
    explicit HeldPipe(const std::string& mrl);
    ~HeldPipe();
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;

    const std::string& get_xine_mrl() const { return xine_mrl; }
    bool is_live() const { return live; }

private:
    int fd;
    std::string xine_mrl;
    bool live;
};

// A "file:" MRL for a path: libxine's file input decodes %XX escapes, and its
// MRL parser takes '#' for the start of stream options.
std::string make_file_mrl(const std::string& path);

#endif
