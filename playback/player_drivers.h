#ifndef QUIVA_PLAYBACK_PLAYER_DRIVERS_H
#define QUIVA_PLAYBACK_PLAYER_DRIVERS_H

#include <string>
#include <vector>

// The output drivers of the libxine that quiva-player plays with, by their
// ids, in libxine's order of preference.
struct PlayerDrivers
{
    std::vector<std::string> video;
    std::vector<std::string> audio;
};

// Asks quiva-player ("--list-drivers"); runs it and waits for it, about a
// tenth of a second while libxine loads its plugin list. Exception "Failed
// to list the player's drivers: %1" when it cannot be run or lists none.
PlayerDrivers list_player_drivers();

// Reads the player's "video: ..." and "audio: ..." lines; other lines are
// passed over.
PlayerDrivers parse_player_drivers(const std::string& output);

#endif
