#ifndef QUIVA_STREAMING_RECORDING_FILE_NAME_H
#define QUIVA_STREAMING_RECORDING_FILE_NAME_H

#include <string>
#include <glibmm/ustring.h>

// "<channel> - <time>.mpeg", or "<description> - <channel> - <time>.mpeg";
// every "/" becomes "_", and every ":" too when remove_colon is set.
Glib::ustring make_recording_file_name(const Glib::ustring& channel_name, const Glib::ustring& description,
                                       const Glib::ustring& time_text, bool remove_colon);

class Configuration;

// Path of a new recording: the name above with the local time ("%c") and
// the setting "remove_colon", in the file-system encoding, inside the
// setting "recording_directory".
std::string make_recording_path(Configuration& configuration, const Glib::ustring& channel_name,
                                const Glib::ustring& description);

#endif
