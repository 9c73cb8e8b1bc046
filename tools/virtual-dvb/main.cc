// quiva-virtual-dvb [--fast] [-f] [-v] CONFIG MOUNTPOINT
// Mounts MOUNTPOINT/adapterN/{frontend0,demux0,dvr0} and MOUNTPOINT/control
// for the adapters and transponders of the key file CONFIG.
// quiva-virtual-dvb run [--root MOUNTPOINT] -- COMMAND... starts a client
// on them (launcher.h).
#include "config.h"
#include "fuse_server.h"
#include "launcher.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "run") == 0)
    {
        return run_client(argc - 2, argv + 2);
    }
    bool fast = false;
    bool foreground = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; i++)
    {
        if (strcmp(argv[i], "--fast") == 0)
        {
            fast = true;
        }
        else if (strcmp(argv[i], "-f") == 0)
        {
            foreground = true;
        }
        else if (strcmp(argv[i], "-v") == 0 || strcmp(argv[i], "--verbose") == 0)
        {
            g_setenv("G_MESSAGES_DEBUG", "all", TRUE);
        }
        else
        {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2)
    {
        fprintf(stderr, "Usage: %s [--fast] [-f] [-v] CONFIG MOUNTPOINT\n"
                        "       %s run [--root MOUNTPOINT] -- COMMAND [ARGUMENT...]\n", argv[0], argv[0]);
        return 2;
    }
    try
    {
        Config config = load_config(paths[0]);
        FuseServer server(config, fast);
        char* mountpoint = realpath(paths[1].c_str(), nullptr);
        if (mountpoint == nullptr)
        {
            throw std::runtime_error("Mount point '" + paths[1] + "': " + strerror(errno));
        }
        std::string absolute = mountpoint;
        free(mountpoint);
        return server.run(absolute, foreground);
    }
    catch (const std::exception& e)
    {
        fprintf(stderr, "quiva-virtual-dvb: %s\n", e.what());
        return 1;
    }
}
