#ifndef QUIVA_UI_CURRENT_ERROR_H
#define QUIVA_UI_CURRENT_ERROR_H

#include <glibmm/ustring.h>

// The message of the exception being handled, for a dialog to show where
// the user is looking; logged as well. Call inside a catch handler only.
Glib::ustring get_current_error();

#endif
