#ifndef QUIVA_VIRTUAL_DVB_FUSE_SERVER_H
#define QUIVA_VIRTUAL_DVB_FUSE_SERVER_H

#include "adapter_device.h"
#include "config.h"
#include "controller.h"
#include "transponder.h"

#include <fuse_lowlevel.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct OpenFile;

// The mounted tree <mount>/adapterN/{frontend0,demux0,dvr0} and <mount>/control,
// served by libfuse's low-level API from one thread: requests, the stream
// clock and every deferred reply share one poll loop.
class FuseServer
{
public:
    FuseServer(const Config& config, bool fast);
    ~FuseServer();

    // Mounts, serves until SIGTERM/SIGINT/SIGHUP or an external unmount,
    // unmounts; returns the exit status.
    int run(const std::string& mountpoint, bool foreground);

    // Low-level operations, reached through static trampolines.
    void lookup(fuse_req_t req, fuse_ino_t parent, const char* name);
    void getattr(fuse_req_t req, fuse_ino_t ino);
    void readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset);
    void open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi);
    void release(fuse_req_t req, fuse_file_info* fi);
    void read(fuse_req_t req, size_t size, fuse_file_info* fi);
    void write(fuse_req_t req, const char* data, size_t size, fuse_file_info* fi);
    void ioctl(fuse_req_t req, unsigned int command, void* arg, fuse_file_info* fi, const void* in,
        size_t in_size, size_t out_size);
    void poll(fuse_req_t req, fuse_file_info* fi, fuse_pollhandle* ph);

private:
    bool fill_attributes(fuse_ino_t ino, struct stat& attributes) const;
    AdapterDevice* adapter_of(fuse_ino_t ino) const;
    void serve(int signal_fd);
    void update_all();
    void service_all();
    void service(OpenFile& file);
    bool try_read(OpenFile& file, fuse_req_t req, size_t size, bool nonblocking);
    bool try_stream_read(OpenFile& file, fuse_req_t req, size_t size, bool nonblocking, bool interrupted = false);
    void finish_interrupted(OpenFile& file);
    unsigned poll_events(const OpenFile& file) const;
    int poll_timeout() const;
    void defer(OpenFile& file, fuse_req_t req);
    void fail_pending();
    void unmount(const std::string& mountpoint);

    std::vector<std::unique_ptr<Transponder>> transponders;
    std::vector<std::unique_ptr<AdapterDevice>> adapter_list;
    std::map<int, AdapterDevice*> adapters;
    std::unique_ptr<Controller> controller;
    std::set<OpenFile*> files;
    std::set<AdapterDevice*> frontend_writers;
    std::map<AdapterDevice*, OpenFile*> dvr_readers;
    fuse_session* session = nullptr;
    bool fast;
    bool stopping = false;
    // The last request was a read: nothing changed for other files.
    bool quiet_request = false;
    int64_t next_tick = 0;
    time_t start_time;
};

#endif
