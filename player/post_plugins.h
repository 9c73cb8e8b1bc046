#ifndef QUIVA_PLAYER_POST_PLUGINS_H
#define QUIVA_PLAYER_POST_PLUGINS_H

#include <xine.h>

class PlayerStream;

// Deinterlacing by the deinterlace argument: "tvtime" puts libxine's tvtime
// plugin between the stream and the video port and turns deinterlacing on,
// "standard" only turns it on, anything else turns it off. Throws
// PlayerError when the plugin or one of its ends cannot be found.
void set_up_deinterlacing(PlayerStream& stream, const char* deinterlace_type);

// One channel of a stereo pair (two languages, one per channel) on both
// speakers, through libxine's "upmix_mono" plugin, created on first use and
// kept for the process's life.
class DualLanguage
{
public:
    explicit DualLanguage(PlayerStream& stream) : stream(stream), plugin(nullptr), mode(0) {}

    // 0 both channels (plugin bypassed), 1 left, 2 right. A failure prints
    // its message and leaves the mode as it was.
    void set_state(int new_mode);

private:
    void wire_channel(int new_mode);

    PlayerStream& stream;
    xine_post_t* plugin;
    int mode;
};

#endif
