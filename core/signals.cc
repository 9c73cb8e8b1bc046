#include "core/signals.h"

sigc::signal<void, guint> signal_start_display;
sigc::signal<void> signal_stop_display;
sigc::signal<void> signal_update;
sigc::signal<void, const Glib::ustring&> signal_error;
