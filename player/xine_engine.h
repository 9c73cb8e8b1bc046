#ifndef QUIVA_PLAYER_XINE_ENGINE_H
#define QUIVA_PLAYER_XINE_ENGINE_H

#include <xine.h>

// The libxine engine with the player's own configuration file,
// <libxine home>/.quiva/xine.config. The file is read, never saved.
class XineEngine
{
public:
    XineEngine();
    ~XineEngine();
    XineEngine(const XineEngine&) = delete;
    XineEngine& operator=(const XineEngine&) = delete;

    xine_t* get() const { return xine; }
    // For a file that grows while it plays: libxine's demuxer reads ahead of
    // the picture as far as its buffers take (some 20 s of a small channel
    // with the default 500 video buffers) and ends the stream at the file's
    // end. Fewer buffers keep it a few seconds ahead. Before the stream is made.
    void limit_read_ahead();

private:
    xine_t* xine;
};

#endif
