/*
 * Takes a recording's file name apart from the right: first the extension, then the time, then the
 * channel, and what is left is the description. A time that cannot be read gives 0 and does not
 * make the parse fail.
 */
#include "managers/recording_name.h"

#include <cstring>
#include <glibmm/convert.h>

namespace {

const char separator[] = " - ";
const char extension[] = ".mpeg";

// The local time in "%c"; a name made with colons removed has '_' for them.
time_t read_local_time(Glib::ustring text)
{
    for (Glib::ustring::size_type at = text.find('_'); at != Glib::ustring::npos; at = text.find('_', at))
    {
        text.replace(at, 1, ":");
    }
    struct tm parts = {};
    std::string bytes;
    try
    {
        bytes = Glib::locale_from_utf8(text);
    }
    catch (const Glib::ConvertError&)
    {
        return 0; // not a time of this locale
    }
    // The whole text must match; anything left over makes it no time.
    const char* end = strptime(bytes.c_str(), "%c", &parts);
    if (end == nullptr || *end != '\0')
    {
        return 0;
    }
    // Lets mktime work out whether summer time applied on that date.
    parts.tm_isdst = -1;
    return mktime(&parts);
}

}

bool parse_recording_name(const Glib::ustring& file_name, RecordingName& name)
{
    const Glib::ustring::size_type extension_length = strlen(extension);
    if (file_name.size() <= extension_length ||
        file_name.compare(file_name.size() - extension_length, extension_length, extension) != 0)
    {
        return false;
    }
    const Glib::ustring stem = file_name.substr(0, file_name.size() - extension_length);
    const Glib::ustring::size_type time_at = stem.rfind(separator);
    // A separator at the very start leaves nothing to be the channel.
    if (time_at == Glib::ustring::npos || time_at == 0)
    {
        return false;
    }
    const Glib::ustring rest = stem.substr(0, time_at);
    name.start = read_local_time(stem.substr(time_at + strlen(separator)));
    // "A - B - C" gives the description "A - B" and the channel "C".
    const Glib::ustring::size_type channel_at = rest.rfind(separator);
    if (channel_at == Glib::ustring::npos)
    {
        name.description.clear();
        name.channel = rest;
    }
    else
    {
        name.description = rest.substr(0, channel_at);
        name.channel = rest.substr(channel_at + strlen(separator));
    }
    return true;
}
