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

private:
    xine_t* xine;
};

#endif
