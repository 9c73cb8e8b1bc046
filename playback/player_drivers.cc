/*
 * Runs the player program with "--list-drivers" and turns what it prints into two lists of driver
 * ids. The listing collects both output streams and the exit status, hands standard output to the
 * parser, and reports a failed launch, a bad status or an empty video list as an Exception.
 */
#include "playback/player_drivers.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "playback/player_program.h"

#include <glibmm/spawn.h>
#include <sstream>

PlayerDrivers parse_player_drivers(const std::string& output)
{
    PlayerDrivers drivers;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        // A null list makes the loop below skip the line. "video: xv x11" appends "xv" and "x11"
        // to video, in printed order.
        std::vector<std::string>* list = kind == "video:" ? &drivers.video : kind == "audio:" ? &drivers.audio : nullptr;
        for (std::string id; list != nullptr && words >> id;)
        {
            list->push_back(id);
        }
    }
    return drivers;
}

PlayerDrivers list_player_drivers()
{
    std::string output;
    std::string errors;
    int status = 0;
    try
    {
        Glib::spawn_sync("/tmp", std::vector<std::string>{find_player_program(), "--list-drivers"},
                         Glib::SPAWN_SEARCH_PATH, sigc::slot<void>(), &output, &errors, &status);
    }
    catch (const Glib::Error& error)
    {
        throw Exception(Glib::ustring::compose(_("Failed to list the player's drivers: %1"), error.what()));
    }
    PlayerDrivers drivers = parse_player_drivers(output);
    // An empty audio list is accepted; an empty video list is not.
    if (status != 0 || drivers.video.empty())
    {
        throw Exception(Glib::ustring::compose(_("Failed to list the player's drivers: %1"), errors + output));
    }
    return drivers;
}
