#include "managers/dvbv5_channel_file.h"

#include <cstdlib>
#include <glib.h>
#include <string>

#include "core/exception.h"
#include "core/i18n.h"
#include "managers/dvbv5_tuning_file.h"
#include "managers/text_line_reader.h"

namespace {

// Without trailing blanks and line break; empty for a comment. A '#'
// inside a line belongs to it: service names carry them.
std::string clean_line(const std::string& text)
{
    const std::string::size_type first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '#')
    {
        return std::string();
    }
    const std::string::size_type end = text.find_last_not_of(" \t\r\n");
    return text.substr(0, end + 1);
}

int read_service_id(const Dvbv5Block& block)
{
    auto found = block.values.find("SERVICE_ID");
    if (found == block.values.end())
    {
        throw Exception(Glib::ustring::compose(_("Missing SERVICE_ID in the channels file entry '%1'"), block.name));
    }
    char* end = nullptr;
    const long long service_id = strtoll(found->second.c_str(), &end, 10);
    if (end == found->second.c_str() || *end != '\0')
    {
        throw Exception(Glib::ustring::compose(_("Invalid value '%1' for %2 in the channels file"), found->second,
                                               "SERVICE_ID"));
    }
    if (service_id < 0 || service_id > 0xFFFF)
    {
        throw Exception(Glib::ustring::compose(_("Invalid SERVICE_ID in the channels file entry '%1': %2 is out of "
                                                 "range"),
                                               block.name, std::to_string(service_id)));
    }
    return static_cast<int>(service_id);
}

}

bool is_dvbv5_channel_file(const Glib::ustring& path)
{
    TextLineReader reader(path);
    std::string text;
    while (reader.read_line(text))
    {
        const std::string line = clean_line(text);
        if (!line.empty())
        {
            return line[0] == '[';
        }
    }
    return false;
}

void import_dvbv5_channel_file(const Glib::ustring& path, fe_type_t frontend_type,
                               const std::function<void(const Channel&)>& add_channel)
{
    int number = 0;
    Dvbv5TuningFileReader blocks(Dvbv5TuningFileReader::channels_file,
                                 [&](const Transponder& transponder, const Dvbv5Block& block) {
        number++;
        if (transponder.frontend_type != frontend_type)
        {
            g_debug("Skipping channel '%s' of another kind of tuner", block.name.c_str());
            return;
        }
        Channel channel;
        channel.name = block.name;
        channel.sort_order = number;
        channel.transponder = transponder;
        channel.service_id = read_service_id(block);
        add_channel(channel);
    });
    TextLineReader reader(path);
    std::string text;
    while (reader.read_line(text))
    {
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        {
            throw Exception(_("Failed to read data from file.  Please ensure that the channels file is "
                              "UTF-8 encoded."));
        }
        const std::string line = clean_line(text);
        if (!line.empty())
        {
            blocks.read_line(line);
        }
    }
    blocks.finish();
    g_message("Finished importing channels");
}
