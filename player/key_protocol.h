#ifndef QUIVA_PLAYER_KEY_PROTOCOL_H
#define QUIVA_PLAYER_KEY_PROTOCOL_H

class DualLanguage;
class PlayerStream;

// The GUI's commands: a KeyPress whose keycode is a letter or digit and whose
// state is one of four tags (not a modifier mask). Unknown pairs are ignored.
enum KeyTag : unsigned int
{
    key_tag_volume = 0xFFE0,
    key_tag_pause = 0xFFE1,
    key_tag_audio = 0xFFE3,
    key_tag_subtitle = 0xFFE4,
};

void handle_key(unsigned int keycode, unsigned int state, PlayerStream& stream,
                DualLanguage& dual_language);

#endif
