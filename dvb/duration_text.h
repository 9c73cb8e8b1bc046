#ifndef QUIVA_DVB_DURATION_TEXT_H
#define QUIVA_DVB_DURATION_TEXT_H

#include <glibmm/ustring.h>

// "1 hour, 30 minutes" in the user's language, with the plural forms of the
// message catalogue; seconds are dropped, so under a minute gives "".
Glib::ustring get_duration_text(int duration);

#endif
