#include "core/options.h"

bool verbose_logging = false;
bool safe_mode = false;
bool minimised_mode = false;
bool disable_epg_thread = false;
bool disable_epg = false;
bool no_screensaver_inhibit = false;
Glib::ustring devices_option;
int read_timeout = 5;
