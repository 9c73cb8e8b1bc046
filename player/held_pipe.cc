#include "player/held_pipe.h"

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libxine's fifo input reads the path from the sixth character on.
const char fifo_scheme[] = "fifo:";
const size_t fifo_scheme_length = sizeof(fifo_scheme) - 1;

const char transport_stream_demuxer[] = "#demux:mpeg-ts";

bool is_plain(unsigned char c)
{
    return isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~';
}

}

std::string make_file_mrl(const std::string& path)
{
    std::string mrl = "file:";
    for (unsigned char c : path)
    {
        if (is_plain(c))
        {
            mrl += static_cast<char>(c);
        }
        else
        {
            char escaped[4];
            snprintf(escaped, sizeof(escaped), "%%%02X", c);
            mrl += escaped;
        }
    }
    return mrl;
}

HeldPipe::HeldPipe(const std::string& mrl) : fd(-1), xine_mrl(mrl), live(false)
{
    // A bare path (a recording) is a file whose name may hold '#' or '%'.
    if (!mrl.empty() && mrl[0] == '/')
    {
        xine_mrl = make_file_mrl(mrl);
        return;
    }
    if (strncasecmp(mrl.c_str(), "fifo:/", fifo_scheme_length + 1) != 0)
    {
        return;
    }
    const std::string path = mrl.substr(fifo_scheme_length);
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode))
    {
        xine_mrl = make_file_mrl(path) + transport_stream_demuxer;
        live = true;
    }
}

HeldPipe::~HeldPipe()
{
    if (fd >= 0)
    {
        close(fd);
    }
}
