#ifndef QUIVA_MANAGERS_RECORDINGS_LIBRARY_H
#define QUIVA_MANAGERS_RECORDINGS_LIBRARY_H

#include "managers/recording_sidecar.h"

#include <cstdint>
#include <ctime>
#include <glibmm/ustring.h>
#include <string>
#include <vector>

// One file of the recordings folder, as the library lists it.
struct RecordingEntry
{
    std::string path;
    Glib::ustring file_name;
    Glib::ustring channel;
    // The guide's title from the sidecar, else the description of the name,
    // else the file name.
    Glib::ustring title;
    Glib::ustring description;
    time_t start = 0;        // from the name, else the file's change time
    int64_t size = 0;        // bytes
    bool readable = false;   // a transport stream whose length could be read
    int64_t duration_ms = 0; // when readable
    Glib::ustring problem;   // why not, when not
    int resume_ms = 0;
};

// The recordings in folder: its files whose names end in a recording's
// extension (".mpeg", ".mpg", ".ts", ".m2ts"), newest first. Hidden files
// (the sidecars) are left out. A folder that cannot be read gives none.
std::vector<RecordingEntry> list_recordings(const std::string& folder);

// One entry, for a file that may not follow quiva's names.
RecordingEntry read_recording(const std::string& path);

#endif
