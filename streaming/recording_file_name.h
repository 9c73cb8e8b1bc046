#ifndef QUIVA_STREAMING_RECORDING_FILE_NAME_H
#define QUIVA_STREAMING_RECORDING_FILE_NAME_H

#include <cstddef>
#include <string>
#include <glibmm/ustring.h>

// "<channel> - <time>.mpeg", or "<description> - <channel> - <time>.mpeg";
// every "/" becomes "_", and every ":" too when remove_colon is set; control
// codes, bidirectional controls among them, go (strip_controls). A name over
// max_bytes of UTF-8 loses the end of its description and channel, on a
// character boundary, marked "…"; the time and ".mpeg" stay.
Glib::ustring make_recording_file_name(const Glib::ustring& channel_name, const Glib::ustring& description,
                                       const Glib::ustring& time_text, bool remove_colon, size_t max_bytes = 255);

class Configuration;

// The folder recordings go to: the setting "recording_directory", or when it
// is unset the user's videos folder (XDG), or the home folder when the user
// has none. In the file-system encoding.
std::string get_recording_directory(Configuration& configuration);

// The folder shown and kept when the setting is unset.
std::string get_default_recording_directory();

// Path of a new recording: the name above with the local time ("%c") and
// the setting "remove_colon", in the file-system encoding, inside
// get_recording_directory(), cut to the folder's limit on a name's length.
std::string make_recording_path(Configuration& configuration, const Glib::ustring& channel_name,
                                const Glib::ustring& description);

#endif
