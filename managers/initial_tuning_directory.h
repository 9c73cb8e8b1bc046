#ifndef QUIVA_MANAGERS_INITIAL_TUNING_DIRECTORY_H
#define QUIVA_MANAGERS_INITIAL_TUNING_DIRECTORY_H

#include <glibmm/ustring.h>
#include <linux/dvb/frontend.h>

// Where the scan tools' initial tuning files live.
extern const char* const initial_tuning_directories;

// The folder of initial tuning files for the frontend type: the first of the
// ":"-separated candidates that exists, followed by "/dvb-s", "/dvb-c",
// "/dvb-t" or "/atsc". Where the candidate holds a "dvb-legacy" folder
// (today's scan table packages keep the legacy format there), that folder
// is used instead. Empty when no candidate exists; Exception "Unknown
// frontend type" for another type.
Glib::ustring get_initial_tuning_directory(fe_type_t frontend_type,
                                           const Glib::ustring& candidates = initial_tuning_directories);

#endif
