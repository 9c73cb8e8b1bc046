#include "streaming/recording_file_name.h"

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
    replace_text(name, "/", "_");
    if (remove_colon)
    {
        replace_text(name, ":", "_");
    }
    return name;
}

std::string make_recording_path(Configuration& configuration, const Glib::ustring& channel_name,
                                const Glib::ustring& description)
{
    const Glib::ustring name = make_recording_file_name(channel_name, description, get_local_time_text("%c"),
                                                        configuration.get_boolean("remove_colon"));
    const std::string directory = Glib::filename_from_utf8(configuration.get_string("recording_directory"));
    return Glib::build_filename(directory, Glib::filename_from_utf8(name));
}
