#include "playback/player_codecs.h"

#include "core/i18n.h"

Glib::ustring get_undecodable_text(const MpegStream& stream)
{
    // Every video stream type the model keeps has a decoder; of the sound
    // only AC-4 has none.
    const std::vector<AudioStream> audio = stream.get_audio_streams();
    for (const AudioStream& sound : audio)
    {
        if (sound.codec != AudioCodec::ac4)
        {
            return Glib::ustring();
        }
    }
    return audio.empty() ? Glib::ustring() : Glib::ustring(_("The player cannot decode the sound of this channel (AC-4)"));
}
