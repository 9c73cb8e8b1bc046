#ifndef QUIVA_PLAYER_AUTOMATIC_AUDIO_H
#define QUIVA_PLAYER_AUTOMATIC_AUDIO_H

#include <string>
#include <xine.h>

// The audio driver "auto" stands for: the first of libxine's audio output
// plugins, in its order of preference, that opens, passing over those it
// keeps out of its own automatic choice ("file", "none"). Each is tried
// once. The id goes into chosen_id, "none" with a null port when none opens.
xine_audio_port_t* open_automatic_audio_driver(xine_t* xine, std::string& chosen_id);

// libjack starts a JACK server when none runs and then waits some 6 s for
// it, even when the server program is not there to start. Where it is not
// (no jackdrc naming another, no jackd), libjack is told not to try: the
// plugin then fails at once, as it would have failed anyway. Before libxine
// starts its threads.
void skip_jack_server_start_when_absent();

#endif
