#include "tests/playback/slow_flush_mount.h"

#include <cerrno>
#include <cstring>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int get_attributes(const char* path, struct stat* attributes, fuse_file_info*)
{
    memset(attributes, 0, sizeof(*attributes));
    if (strcmp(path, "/") == 0)
    {
        attributes->st_mode = S_IFDIR | 0755;
        attributes->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, "/slow") == 0)
    {
        attributes->st_mode = S_IFREG | 0444;
        attributes->st_nlink = 1;
        return 0;
    }
    return -ENOENT;
}

int open_file(const char*, fuse_file_info*)
{
    return 0;
}

int read_file(const char*, char*, size_t, off_t, fuse_file_info*)
{
    return 0;
}

int flush_file(const char*, fuse_file_info*)
{
    const int delay_ms = *static_cast<int*>(fuse_get_context()->private_data);
    usleep(delay_ms * 1000);
    return 0;
}

fuse_operations make_operations()
{
    fuse_operations operations = {};
    operations.getattr = get_attributes;
    operations.open = open_file;
    operations.read = read_file;
    operations.flush = flush_file;
    return operations;
}

}

SlowFlushMount::SlowFlushMount(const std::string& mount_point, int flush_delay_ms)
    : mount_point(mount_point), flush_delay_ms(flush_delay_ms)
{
    mkdir(mount_point.c_str(), 0700);
    char name[] = "slow-flush";
    char* arguments[] = {name, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, arguments);
    static const fuse_operations operations = make_operations();
    fs = fuse_new(&args, &operations, sizeof(operations), &this->flush_delay_ms);
    // The parse copied the arguments; the session keeps what it needs.
    fuse_opt_free_args(&args);
    if (fs == nullptr)
    {
        return;
    }
    if (fuse_mount(fs, mount_point.c_str()) != 0)
    {
        fuse_destroy(fs);
        fs = nullptr;
        return;
    }
    mounted = true;
    loop = std::thread([this] { fuse_loop(fs); });
}

SlowFlushMount::~SlowFlushMount()
{
    if (fs == nullptr)
    {
        return;
    }
    // Unmounting ends the connection, which ends the loop's read.
    fuse_exit(fs);
    fuse_unmount(fs);
    loop.join();
    fuse_destroy(fs);
    rmdir(mount_point.c_str());
}
