#ifndef QUIVA_CORE_LOG_HANDLER_H
#define QUIVA_CORE_LOG_HANDLER_H

#include <glib.h>

// Prints "<local time as %x %T>: <message>" on standard output; debug lines
// only while GLib's debug output is enabled (g_log_set_debug_enabled, which
// --verbose sets). Safe from any thread.
void log_handler(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data);

// Installs log_handler for the unnamed domain, every level and flag.
void install_log_handler();

#endif
