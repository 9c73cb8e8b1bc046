#ifndef QUIVA_PLAYBACK_AUDIO_DRIVER_MEMORY_H
#define QUIVA_PLAYBACK_AUDIO_DRIVER_MEMORY_H

#include <string>

// What a player opened for the audio driver "auto", kept for the players
// that follow in this run: each player is a new process, and looking again
// costs every channel change what the first look cost. A driver chosen by
// name is passed as it is. GUI thread only.
class AudioDriverMemory
{
public:
    // The driver to give a player for the configured one: for "auto" (or
    // empty) what was remembered, if anything; otherwise the configured one.
    std::string choose(const std::string& configured) const;
    // Takes a player's report ("none" when no driver opened); the first one
    // counts. Says once in the log when there is no audio output.
    void remember(const std::string& reported);

private:
    std::string chosen;
};

#endif
