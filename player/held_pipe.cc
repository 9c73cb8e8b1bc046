#include "player/held_pipe.h"

#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libxine's fifo input reads the path from the sixth character on.
const char fifo_scheme[] = "fifo:";
const size_t fifo_scheme_length = sizeof(fifo_scheme) - 1;

}

HeldPipe::HeldPipe(const std::string& mrl) : fd(-1), xine_mrl(mrl)
{
    if (strncasecmp(mrl.c_str(), "fifo:/", fifo_scheme_length + 1) != 0)
    {
        return;
    }
    const std::string path = mrl.substr(fifo_scheme_length);
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode))
    {
        make_alias(path);
    }
}

HeldPipe::~HeldPipe()
{
    remove_alias();
    if (fd >= 0)
    {
        close(fd);
    }
}

void HeldPipe::make_alias(const std::string& path)
{
    gchar* folder = g_build_filename(g_get_tmp_dir(), "quiva-player-XXXXXX", nullptr);
    if (g_mkdtemp(folder) != nullptr)
    {
        alias_folder = folder;
        alias = alias_folder + "/dvbpipe.ts";
        if (symlink(path.c_str(), alias.c_str()) == 0)
        {
            xine_mrl = fifo_scheme + alias;
        }
        else
        {
            alias.clear();
        }
    }
    g_free(folder);
}

void HeldPipe::remove_alias()
{
    if (!alias.empty())
    {
        unlink(alias.c_str());
        alias.clear();
    }
    if (!alias_folder.empty())
    {
        rmdir(alias_folder.c_str());
        alias_folder.clear();
    }
}
