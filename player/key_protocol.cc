#include "player/key_protocol.h"

#include "player/player_stream.h"
#include "player/post_plugins.h"

namespace {

void handle_dual_language(unsigned int state, DualLanguage& dual_language)
{
    switch (state)
    {
    case key_tag_volume:
        dual_language.set_state(0);
        break;
    case key_tag_audio:
        dual_language.set_state(1);
        break;
    case key_tag_subtitle:
        dual_language.set_state(2);
        break;
    default:
        break;
    }
}

// Digits '0' to ':' (n = 0..10); one unsigned comparison also rejects
// keycodes below '0'.
void handle_digit(unsigned int keycode, unsigned int state, PlayerStream& stream)
{
    const unsigned int n = keycode - '0';
    if (keycode == '0' - 1 && state == key_tag_subtitle)
    {
        // The GUI's "no subtitles" choice while playing.
        stream.set_subtitle_stream(-1);
        return;
    }
    if (n > 10)
    {
        return;
    }
    switch (state)
    {
    case key_tag_volume:
        stream.set_volume(10 * n);
        break;
    case key_tag_audio:
        stream.set_audio_stream(n);
        break;
    case key_tag_subtitle:
        stream.set_subtitle_stream(n);
        break;
    default:
        break;
    }
}

}

void handle_key(unsigned int keycode, unsigned int state, PlayerStream& stream,
                DualLanguage& dual_language)
{
    switch (keycode)
    {
    case 'a':
        handle_dual_language(state, dual_language);
        break;
    case 'm':
        stream.set_mute_state(state != key_tag_audio);
        break;
    case ' ':
        stream.set_paused(state == key_tag_pause);
        break;
    default:
        handle_digit(keycode, state, stream);
        break;
    }
}
