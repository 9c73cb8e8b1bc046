#include "player/xine_engine.h"

#include <cstdio>
#include <xine/xineutils.h>

XineEngine::XineEngine() : xine(xine_new())
{
    char filename[2048];
    snprintf(filename, sizeof(filename), "%s/.quiva/xine.config", xine_get_homedir());
    xine_config_load(xine, filename);
    xine_init(xine);
}

XineEngine::~XineEngine()
{
    xine_exit(xine);
}

void XineEngine::limit_read_ahead()
{
    // Enough for the largest pictures of a high-definition channel.
    const int video_buffers = 100;
    const char key[] = "engine.buffers.video_num_buffers";
    xine_config_register_num(xine, key, 500, "video buffers", nullptr, 20, nullptr, nullptr);
    xine_cfg_entry_t entry;
    if (xine_config_lookup_entry(xine, key, &entry))
    {
        entry.num_value = video_buffers;
        xine_config_update_entry(xine, &entry);
    }
}
