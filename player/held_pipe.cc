#include "player/held_pipe.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libxine's fifo input reads the path from the sixth character on.
const char fifo_scheme[] = "fifo:";
const size_t fifo_scheme_length = sizeof(fifo_scheme) - 1;

// The GUI hangs up on a player that is still inside xine_open when the
// channel changes quickly; without a handler the alias folder would stay in
// the temporary folder. The paths are copied here for the handler, which
// removes them and then dies of the hang-up as before.
char hang_up_alias[4096];
char hang_up_folder[4096];

void remove_alias_and_hang_up(int signal_number)
{
    unlink(hang_up_alias);
    rmdir(hang_up_folder);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void remove_alias_on_hang_up(const std::string& alias, const std::string& folder)
{
    if (alias.size() < sizeof(hang_up_alias) && folder.size() < sizeof(hang_up_folder))
    {
        strcpy(hang_up_alias, alias.c_str());
        strcpy(hang_up_folder, folder.c_str());
        signal(SIGHUP, remove_alias_and_hang_up);
    }
}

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
        remove_alias_on_hang_up(alias, alias_folder);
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
    if (!alias_folder.empty())
    {
        signal(SIGHUP, SIG_DFL);
    }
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
