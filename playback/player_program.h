#ifndef QUIVA_PLAYBACK_PLAYER_PROGRAM_H
#define QUIVA_PLAYBACK_PLAYER_PROGRAM_H

#include <string>

// The quiva-player to start: the build tree's for a quiva run from its build
// folder, the one installed beside an installed quiva, else "quiva-player"
// to be looked up on the search path.
std::string find_player_program();

#endif
