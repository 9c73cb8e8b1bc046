#include "playback/audio_driver_memory.h"

#include "core/i18n.h"

#include <glib.h>

std::string AudioDriverMemory::choose(const std::string& configured) const
{
    const bool automatic = configured.empty() || configured == "auto";
    return automatic && !chosen.empty() ? chosen : configured;
}

void AudioDriverMemory::remember(const std::string& reported)
{
    if (!chosen.empty() || reported.empty())
    {
        return;
    }
    chosen = reported;
    if (chosen == "none")
    {
        g_message("%s", _("No audio output was found; playing without sound"));
    }
    else
    {
        g_debug("Automatic audio driver: %s", chosen.c_str());
    }
}
