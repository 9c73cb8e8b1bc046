#ifndef QUIVA_MANAGERS_RECORDING_NAME_H
#define QUIVA_MANAGERS_RECORDING_NAME_H

#include <ctime>
#include <glibmm/ustring.h>

// What a recording's file name tells, read back from the names quiva gives
// ("<description> - <channel> - <local time>.mpeg" or "<channel> - <local
// time>.mpeg", the time as "%c" of the locale, its colons perhaps made "_").
// A description or channel may itself hold " - ": the last two parts are
// taken as channel and time, the rest as the description.
struct RecordingName
{
    Glib::ustring description;
    Glib::ustring channel;
    time_t start = 0; // 0 when the time part does not read as one
};

// False for a name that is not "<...> - <...>.mpeg".
bool parse_recording_name(const Glib::ustring& file_name, RecordingName& name);

#endif
