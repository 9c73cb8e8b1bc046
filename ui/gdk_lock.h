#ifndef QUIVA_UI_GDK_LOCK_H
#define QUIVA_UI_GDK_LOCK_H

// Scoped GDK lock for GUI code that GTK's main loop does not already run
// under it (a D-Bus or signal callback).
class GdkLock
{
public:
    GdkLock();
    ~GdkLock();
    GdkLock(const GdkLock&) = delete;
    GdkLock& operator=(const GdkLock&) = delete;
};

#endif
