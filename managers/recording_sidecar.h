#ifndef QUIVA_MANAGERS_RECORDING_SIDECAR_H
#define QUIVA_MANAGERS_RECORDING_SIDECAR_H

#include <glibmm/ustring.h>
#include <string>

// What quiva keeps about one recording beside it, in a small hidden key
// file ".<file name>.quiva" in the same folder: the guide's title and
// description when it knew them, and where the user stopped watching.
struct RecordingSidecar
{
    Glib::ustring title;
    Glib::ustring description;
    int resume_ms = 0;
};

std::string get_sidecar_path(const std::string& recording_path);

// An absent or unreadable sidecar reads as an empty one.
RecordingSidecar read_sidecar(const std::string& recording_path);
// Throws Exception when it cannot be written.
void write_sidecar(const std::string& recording_path, const RecordingSidecar& sidecar);

#endif
