#ifndef QUIVA_PLAYER_SCREENSAVER_H
#define QUIVA_PLAYER_SCREENSAVER_H

#include <cstdint>

typedef struct _DBusGConnection DBusGConnection;

// Asks the desktop's screensaver ("org.gnome.ScreenSaver" on the session bus)
// not to start while the player plays. Never stops playback: a missing bus,
// service or failed call is only logged at debug level.
class Screensaver
{
public:
    // Connects to the session bus; without one every later call only logs.
    Screensaver();
    ~Screensaver();
    Screensaver(const Screensaver&) = delete;
    Screensaver& operator=(const Screensaver&) = delete;

    void set_inhibited(bool inhibited);

private:
    void inhibit(struct _DBusGProxy* proxy);
    void uninhibit(struct _DBusGProxy* proxy);

    DBusGConnection* connection;
    uint32_t cookie;
};

#endif
