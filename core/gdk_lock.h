#ifndef QUIVA_CORE_GDK_LOCK_H
#define QUIVA_CORE_GDK_LOCK_H

// Scoped GDK lock for worker code that touches widgets. The library cannot
// link GDK, so the GUI installs the enter/leave functions at start-up; with
// none installed (headless use, tests) the guard does nothing.
void set_gdk_lock_hooks(void (*enter)(), void (*leave)());

class GdkLock
{
public:
    GdkLock();
    ~GdkLock();
    GdkLock(const GdkLock&) = delete;
    GdkLock& operator=(const GdkLock&) = delete;
};

#endif
