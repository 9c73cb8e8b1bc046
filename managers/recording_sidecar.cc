/*
 * Stores and reloads the title, description and resume position of a recording in a key file whose
 * path is derived from the recording's own. Reading falls back to the defaults when the file does
 * not load, while a failed write is thrown to the caller.
 */
#include "managers/recording_sidecar.h"

#include "core/exception.h"
#include "core/i18n.h"

#include <glibmm/fileutils.h>
#include <glibmm/keyfile.h>
#include <glibmm/miscutils.h>

namespace {

const char group[] = "Recording";

Glib::ustring read_text(const Glib::KeyFile& file, const char* key)
{
    return file.has_key(group, key) ? file.get_string(group, key) : Glib::ustring();
}

// A missing, malformed or negative position becomes 0, the start of the recording.
int read_milliseconds(const Glib::KeyFile& file, const char* key)
{
    if (!file.has_key(group, key))
    {
        return 0;
    }
    try
    {
        const int value = file.get_integer(group, key);
        return value > 0 ? value : 0;
    }
    catch (const Glib::KeyFileError& error)
    {
        g_debug("Ignoring %s in a recording's sidecar: %s", key, error.what().c_str());
        return 0;
    }
}

}

std::string get_sidecar_path(const std::string& recording_path)
{
    // "/rec/a.mpeg" gives "/rec/.a.mpeg.quiva"; the leading dot keeps it out of list_recordings.
    return Glib::build_filename(Glib::path_get_dirname(recording_path),
                                "." + Glib::path_get_basename(recording_path) + ".quiva");
}

RecordingSidecar read_sidecar(const std::string& recording_path)
{
    RecordingSidecar sidecar;
    Glib::KeyFile file;
    try
    {
        file.load_from_file(get_sidecar_path(recording_path));
    }
    catch (const Glib::Error&)
    {
        return sidecar; // none yet, or not ours to read
    }
    // Each key on its own: one that is missing or spoilt leaves the others.
    sidecar.title = read_text(file, "title");
    sidecar.description = read_text(file, "description");
    sidecar.resume_ms = read_milliseconds(file, "resume_ms");
    return sidecar;
}

// The file is built afresh and replaces the old one. To change just the resume position, pass the
// title and description read before, or they are lost.
void write_sidecar(const std::string& recording_path, const RecordingSidecar& sidecar)
{
    Glib::KeyFile file;
    file.set_string(group, "title", sidecar.title);
    file.set_string(group, "description", sidecar.description);
    file.set_integer(group, "resume_ms", sidecar.resume_ms);
    const std::string path = get_sidecar_path(recording_path);
    try
    {
        Glib::file_set_contents(path, file.to_data());
    }
    catch (const Glib::FileError& error)
    {
        throw Exception(Glib::ustring::compose(_("Failed to save '%1': %2"), path, error.what()));
    }
}
