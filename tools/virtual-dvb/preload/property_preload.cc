// Loaded into DVB clients by `quiva-virtual-dvb run`: FE_SET_PROPERTY and
// FE_GET_PROPERTY on a virtual frontend go with their properties inline
// (see flat_properties.h). Kernel frontends, character devices, get the
// call unchanged. And libudev, which accepts class entries only on sysfs,
// is told that the launcher's /sys/class/dvb is sysfs.
#include "tools/virtual-dvb/flat_properties.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace
{

using IoctlFunction = int (*)(int, unsigned long, ...);

IoctlFunction real_ioctl()
{
    static IoctlFunction function = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
    return function;
}

// The virtual device files are regular files: FUSE serves no devices.
bool is_virtual(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

int inline_properties(int fd, unsigned long request, dtv_properties* properties)
{
    if (properties == nullptr || properties->num == 0 || properties->num > DTV_IOCTL_MAX_MSGS)
    {
        errno = properties == nullptr ? EFAULT : EINVAL;
        return -1;
    }
    quiva_flat_properties flat;
    memset(&flat, 0, sizeof flat);
    flat.num = properties->num;
    memcpy(flat.props, properties->props, properties->num * sizeof(dtv_property));
    bool get = request == FE_GET_PROPERTY;
    int result = real_ioctl()(fd, get ? QUIVA_FE_GET_PROPERTY : QUIVA_FE_SET_PROPERTY, &flat);
    if (result >= 0 && get)
    {
        memcpy(properties->props, flat.props, properties->num * sizeof(dtv_property));
    }
    return result;
}

bool in_dvb_class(int fd)
{
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    return length > 0 && std::string(path, (size_t)length).rfind("/sys/class/dvb", 0) == 0;
}

}

template <typename Status> int pass_for_sysfs(const char* name, int fd, Status* status)
{
    using Function = int (*)(int, Status*);
    Function real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    int result = real(fd, status);
    if (result == 0 && status->f_type != SYSFS_MAGIC && in_dvb_class(fd))
    {
        status->f_type = SYSFS_MAGIC;
    }
    return result;
}

extern "C" int fstatfs(int fd, struct statfs* status)
{
    return pass_for_sysfs("fstatfs", fd, status);
}

extern "C" int fstatfs64(int fd, struct statfs64* status)
{
    return pass_for_sysfs("fstatfs64", fd, status);
}

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if ((request == FE_SET_PROPERTY || request == FE_GET_PROPERTY) && is_virtual(fd))
    {
        return inline_properties(fd, request, static_cast<dtv_properties*>(argument));
    }
    return real_ioctl()(fd, request, argument);
}
