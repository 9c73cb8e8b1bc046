/*
 * Builds the list of recordings from a folder. list_recordings picks the files by name and type,
 * and read_recording fills an entry from four sources in turn: the file status, the file name, the
 * sidecar and the stream itself. Later sources override or complete earlier ones, so their order
 * matters.
 */
#include "managers/recordings_library.h"

#include "managers/recording_duration.h"
#include "managers/recording_name.h"

#include <algorithm>
#include <glibmm/convert.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <sys/stat.h>

namespace {

// The comparison is case-sensitive, and a name that is nothing but an extension does not count.
bool has_recording_extension(const std::string& name)
{
    static const char* const extensions[] = {".mpeg", ".mpg", ".ts", ".m2ts"};
    for (const char* extension : extensions)
    {
        const std::string ending(extension);
        if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        {
            return true;
        }
    }
    return false;
}

}

RecordingEntry read_recording(const std::string& path)
{
    RecordingEntry entry;
    entry.path = path;
    entry.file_name = Glib::filename_display_basename(path);
    struct stat status;
    if (stat(path.c_str(), &status) == 0)
    {
        entry.size = status.st_size;
        entry.start = status.st_mtime;
    }
    RecordingName name;
    // The name parser accepts only ".mpeg", so files with the other extensions keep the change
    // time and have no channel.
    if (parse_recording_name(entry.file_name, name))
    {
        entry.channel = name.channel;
        entry.title = name.description;
        entry.start = name.start != 0 ? name.start : entry.start;
    }
    const RecordingSidecar sidecar = read_sidecar(path);
    entry.title = !sidecar.title.empty() ? sidecar.title : !entry.title.empty() ? entry.title : entry.file_name;
    entry.description = sidecar.description;
    entry.resume_ms = sidecar.resume_ms;
    // A stream that cannot be measured still gives an entry, with the reason in problem.
    entry.readable = read_recording_duration(path, entry.duration_ms, entry.problem);
    return entry;
}

std::vector<RecordingEntry> list_recordings(const std::string& folder)
{
    std::vector<RecordingEntry> entries;
    try
    {
        Glib::Dir dir(folder);
        for (const std::string& name : dir)
        {
            const std::string path = Glib::build_filename(folder, name);
            if (name[0] != '.' && has_recording_extension(name) && Glib::file_test(path, Glib::FILE_TEST_IS_REGULAR))
            {
                entries.push_back(read_recording(path));
            }
        }
    }
    catch (const Glib::FileError& error)
    {
        g_debug("Cannot list the recordings in '%s': %s", folder.c_str(), error.what().c_str());
    }
    // Runs after a listing error too, on the entries read until then. Those with equal start times
    // come in no fixed order.
    std::sort(entries.begin(), entries.end(),
              [](const RecordingEntry& a, const RecordingEntry& b) { return a.start > b.start; });
    return entries;
}
