#include "player/key_protocol.h"

#include "player/key_command.h"
#include "player/player_stream.h"
#include "player/post_plugins.h"

void handle_key(unsigned int keycode, unsigned int state, PlayerStream& stream,
                DualLanguage& dual_language)
{
    const KeyCommand command = decode_key(keycode, state);
    switch (command.kind)
    {
    case KeyCommand::dual_language:
        dual_language.set_state(command.value);
        break;
    case KeyCommand::mute:
        stream.set_mute_state(command.value != 0);
        break;
    case KeyCommand::pause:
        stream.set_paused(command.value != 0);
        break;
    case KeyCommand::volume:
        stream.set_volume(command.value);
        break;
    case KeyCommand::audio_stream:
        stream.set_audio_stream(command.value);
        break;
    case KeyCommand::subtitle_stream:
        stream.set_subtitle_stream(command.value);
        break;
    case KeyCommand::none:
        break;
    }
}
