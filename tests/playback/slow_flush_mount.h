#ifndef QUIVA_TESTS_PLAYBACK_SLOW_FLUSH_MOUNT_H
#define QUIVA_TESTS_PLAYBACK_SLOW_FLUSH_MOUNT_H

#include <string>
#include <thread>

struct fuse;

// A FUSE mount holding one empty file, "slow", whose every close waits
// flush_delay_ms for the server: a process that holds it open takes that
// long to die, even from SIGKILL, as on a stalled network mount.
class SlowFlushMount
{
public:
    SlowFlushMount(const std::string& mount_point, int flush_delay_ms);
    ~SlowFlushMount();
    SlowFlushMount(const SlowFlushMount&) = delete;
    SlowFlushMount& operator=(const SlowFlushMount&) = delete;

    // False when FUSE is not available here.
    bool is_mounted() const { return mounted; }
    std::string get_file() const { return mount_point + "/slow"; }

private:
    std::string mount_point;
    int flush_delay_ms;
    fuse* fs = nullptr;
    bool mounted = false;
    std::thread loop;
};

#endif
