#include "streaming/recording_file_name.h"

#include <glib.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>

#include "core/common.h"
#include "core/configuration.h"

Glib::ustring make_recording_file_name(const Glib::ustring& channel_name, const Glib::ustring& description,
                                       const Glib::ustring& time_text, bool remove_colon)
{
    Glib::ustring name = description.empty()
                             ? Glib::ustring::compose("%1 - %2.mpeg", channel_name, time_text)
                             : Glib::ustring::compose("%1 - %2 - %3.mpeg", description, channel_name, time_text);
    name = strip_controls(name);
    replace_text(name, "/", "_");
    if (remove_colon)
    {
        replace_text(name, ":", "_");
    }
    return name;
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
    const Glib::ustring name = make_recording_file_name(channel_name, description, get_local_time_text("%c"),
                                                        configuration.get_boolean("remove_colon"));
    return Glib::build_filename(get_recording_directory(configuration), Glib::filename_from_utf8(name));
}
