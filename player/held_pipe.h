#ifndef QUIVA_PLAYER_HELD_PIPE_H
#define QUIVA_PLAYER_HELD_PIPE_H

#include <string>

// The player's own reader on the FIFO that a "fifo:" MRL names.
//
// libxine's probing input plugins open and close the FIFO before the real
// open, which would hand the writer EPIPE; a reader of our own, opened
// blocking (so that a writer exists when libxine looks), keeps the pipe open
// until the player exits.
//
// libxine prebuffers about 5 s of input it does not know to be live, and
// treats a stream as live only by its input plugin's capability or an MRL
// containing "/dvbpipe.". So libxine is given the FIFO under an alias in a
// private folder with such a name; the alias is removed once libxine has
// opened it, and the FIFO itself keeps its own name. Until then a hang-up
// removes the alias before it ends the player as usual.
class HeldPipe
{
public:
    // For other MRLs, or a path that cannot be opened (libxine then reports
    // the failure), nothing is held and the MRL is used unchanged.
    explicit HeldPipe(const std::string& mrl);
    ~HeldPipe();
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;

    const std::string& get_xine_mrl() const { return xine_mrl; }
    // Call once libxine has opened the stream.
    void remove_alias();

private:
    void make_alias(const std::string& path);

    int fd;
    std::string xine_mrl;
    std::string alias_folder;
    std::string alias;
};

#endif
