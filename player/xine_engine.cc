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
