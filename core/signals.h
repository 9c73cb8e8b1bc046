#ifndef QUIVA_CORE_SIGNALS_H
#define QUIVA_CORE_SIGNALS_H

#include <glibmm/ustring.h>
#include <sigc++/sigc++.h>

// The four process-wide signals linking background code and dialogs to the
// main window. Emitted and handled on the emitting thread, which holds the
// GDK lock.
extern sigc::signal<void, guint> signal_start_display;
extern sigc::signal<void> signal_stop_display;
extern sigc::signal<void> signal_update;
extern sigc::signal<void, const Glib::ustring&> signal_error;

#endif
