#ifndef QUIVA_PLAYER_KEY_COMMAND_H
#define QUIVA_PLAYER_KEY_COMMAND_H

// What one key event of the GUI asks for, read apart from acting on it.
struct KeyCommand
{
    enum Kind
    {
        none,            // an unknown pair: ignored
        dual_language,   // value 0 both channels, 1 left, 2 right
        mute,            // value 1 mute, 0 sound on
        pause,           // value 1 pause, 0 play
        volume,          // value 0 to 100 in steps of 10
        audio_stream,    // value 0 to 10
        subtitle_stream, // value -1 (none) to 10
    };
    Kind kind = none;
    int value = 0;
};

// The command of a KeyPress with this keycode and state (key_protocol.h).
KeyCommand decode_key(unsigned int keycode, unsigned int state);

#endif
