#ifndef QUIVA_PLAYBACK_PLAYER_CODECS_H
#define QUIVA_PLAYBACK_PLAYER_CODECS_H

#include <glibmm/ustring.h>

#include "streaming/mpeg_stream.h"

// What the player cannot decode of a service, for the status line instead
// of silence; empty when it decodes the picture and some sound. libxine 1.2
// decodes every video the stream model keeps (MPEG-1/2, MPEG-4, H.264,
// HEVC) and MPEG, AAC (ADTS and LATM), AC-3 and E-AC-3 sound; no AC-4
// decoder exists for it.
Glib::ustring get_undecodable_text(const MpegStream& stream);

#endif
