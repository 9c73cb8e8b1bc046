#include "player/key_command.h"

#include "player/key_protocol.h"

namespace {

KeyCommand decode_dual_language(unsigned int state)
{
    switch (state)
    {
    case key_tag_volume:
        return {KeyCommand::dual_language, 0};
    case key_tag_audio:
        return {KeyCommand::dual_language, 1};
    case key_tag_subtitle:
        return {KeyCommand::dual_language, 2};
    default:
        return {};
    }
}

// Digits '0' to ':' (n = 0..10); one unsigned comparison also rejects
// keycodes below '0'.
KeyCommand decode_digit(unsigned int keycode, unsigned int state)
{
    const unsigned int n = keycode - '0';
    if (keycode == '0' - 1 && state == key_tag_subtitle)
    {
        // The GUI's "no subtitles" choice while playing.
        return {KeyCommand::subtitle_stream, -1};
    }
    if (n > 10)
    {
        return {};
    }
    switch (state)
    {
    case key_tag_volume:
        return {KeyCommand::volume, static_cast<int>(10 * n)};
    case key_tag_audio:
        return {KeyCommand::audio_stream, static_cast<int>(n)};
    case key_tag_subtitle:
        return {KeyCommand::subtitle_stream, static_cast<int>(n)};
    default:
        return {};
    }
}

}

KeyCommand decode_key(unsigned int keycode, unsigned int state)
{
    switch (keycode)
    {
    case 'a':
        return decode_dual_language(state);
    case 'm':
        return {KeyCommand::mute, state != key_tag_audio ? 1 : 0};
    case ' ':
        return {KeyCommand::pause, state == key_tag_pause ? 1 : 0};
    default:
        return decode_digit(keycode, state);
    }
}
