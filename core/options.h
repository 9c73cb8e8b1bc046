#ifndef QUIVA_CORE_OPTIONS_H
#define QUIVA_CORE_OPTIONS_H

#include <glibmm/ustring.h>

// Process-wide option values: written once while the command line is parsed,
// only read afterwards, so they need no lock.
extern bool verbose_logging;
extern bool safe_mode;
extern bool minimised_mode;
extern bool disable_epg_thread;
extern bool disable_epg;
extern bool no_screensaver_inhibit;
extern Glib::ustring devices_option;
// Seconds; every demultiplexer wait is read_timeout * 1000 ms, 0 included.
extern int read_timeout;

#endif
