#include "playback/player_program.h"

#include "core/program_files.h"

std::string find_player_program()
{
    return find_program_file({QUIVA_BUILD_PLAYER, QUIVA_PLAYER_BESIDE_PROGRAM, "quiva-player"});
}
