#ifndef QUIVA_CORE_OPTIONS_H
#define QUIVA_CORE_OPTIONS_H

#include <glibmm/ustring.h>

// The program's option values, filled once by the command line and then
// only read; whoever needs one is given it by the core.
struct Options
{
    bool verbose_logging = false;
    bool safe_mode = false;
    bool minimised_mode = false;
    bool disable_epg_thread = false;
    bool disable_epg = false;
    bool no_screensaver_inhibit = false;
    Glib::ustring devices;
    // Seconds; every demultiplexer wait is read_timeout * 1000 ms, 0 included.
    int read_timeout = 5;
};

#endif
