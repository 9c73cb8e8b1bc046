#include "dvb/file_descriptor.h"

#include <unistd.h>

void FileDescriptor::reset(int new_fd)
{
    if (fd != -1)
    {
        ::close(fd);
    }
    fd = new_fd;
}

int FileDescriptor::release()
{
    const int released = fd;
    fd = -1;
    return released;
}
