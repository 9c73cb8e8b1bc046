#include "streaming/recording_file_name.h"

#include <algorithm>
#include <glib.h>
#include <unistd.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>

#include "core/common.h"
#include "core/configuration.h"

namespace {

// The file system's limit on one name, in bytes; 255 on every usual one.
const size_t NAME_MAX_BYTES = 255;

// Whole characters of text that fit into max_bytes of UTF-8.
Glib::ustring cut_to_bytes(const Glib::ustring& text, size_t max_bytes)
{
    Glib::ustring::const_iterator end = text.begin();
    size_t bytes = 0;
    while (end != text.end())
    {
        const size_t length = Glib::ustring(1, *end).bytes();
        if (bytes + length > max_bytes)
        {
            break;
        }
        bytes += length;
        ++end;
    }
    return Glib::ustring(text.begin(), end);
}

}

Glib::ustring make_recording_file_name(const Glib::ustring& channel_name, const Glib::ustring& description,
                                       const Glib::ustring& time_text, bool remove_colon, size_t max_bytes)
{
    Glib::ustring head = description.empty() ? channel_name
                                             : Glib::ustring::compose("%1 - %2", description, channel_name);
    Glib::ustring tail = Glib::ustring::compose(" - %1.mpeg", time_text);
    for (Glib::ustring* part : {&head, &tail})
    {
        *part = strip_controls(*part);
        replace_text(*part, "/", "_");
        if (remove_colon)
        {
            replace_text(*part, ":", "_");
        }
    }
    if (head.bytes() + tail.bytes() <= max_bytes)
    {
        return head + tail;
    }
    // The time stays: two recordings of one long title must not share a name.
    const Glib::ustring mark = "\u2026";
    const size_t room = max_bytes > tail.bytes() + mark.bytes() ? max_bytes - tail.bytes() - mark.bytes() : 0;
    return trim_string(cut_to_bytes(head, room)) + mark + tail;
}

std::string get_default_recording_directory()
{
    const char* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
    if (videos != nullptr && videos[0] != '\0')
    {
        return videos;
    }
    // HOME first: GLib keeps the home folder it saw at its first call.
    const std::string home = Glib::getenv("HOME");
    return home.empty() ? Glib::get_home_dir() : home;
}

std::string get_recording_directory(Configuration& configuration)
{
    const Glib::ustring stored = configuration.get_string("recording_directory");
    return stored.empty() ? get_default_recording_directory() : Glib::filename_from_utf8(stored);
}

std::string make_recording_path(Configuration& configuration, const Glib::ustring& channel_name,
                                const Glib::ustring& description)
{
    const std::string folder = get_recording_directory(configuration);
    const long folder_limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t limit = folder_limit > 0 ? std::min<size_t>(folder_limit, NAME_MAX_BYTES) : NAME_MAX_BYTES;
    const Glib::ustring time_text = get_local_time_text("%c");
    const bool remove_colon = configuration.get_boolean("remove_colon");
    // The limit counts bytes of the file-system encoding, which may be
    // longer than UTF-8.
    size_t max_bytes = limit;
    std::string name = Glib::filename_from_utf8(
        make_recording_file_name(channel_name, description, time_text, remove_colon, max_bytes));
    while (name.size() > limit && max_bytes > 0)
    {
        max_bytes -= std::min(max_bytes, name.size() - limit);
        name = Glib::filename_from_utf8(
            make_recording_file_name(channel_name, description, time_text, remove_colon, max_bytes));
    }
    return Glib::build_filename(folder, name);
}
