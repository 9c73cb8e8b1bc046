#ifndef QUIVA_VIRTUAL_DVB_OPEN_FILE_H
#define QUIVA_VIRTUAL_DVB_OPEN_FILE_H

#include "demux_filter.h"

#include <fuse_lowlevel.h>
#include <memory>
#include <string>
#include <vector>

class AdapterDevice;

// One open() of a device file, with what its client is waiting for: a
// blocking read, a blocking FE_GET_EVENT, or a poll notification.
struct OpenFile
{
    enum class Kind { FRONTEND, DEMUX, DVR, CONTROL };

    OpenFile(Kind kind, AdapterDevice* adapter, int flags) : kind(kind), adapter(adapter), flags(flags) {}

    bool writable() const { return (flags & O_ACCMODE) != O_RDONLY; }
    bool readable() const { return (flags & O_ACCMODE) != O_WRONLY; }

    Kind kind;
    AdapterDevice* adapter;
    int flags;
    std::unique_ptr<DemuxFilter> filter;

    fuse_req_t read_request = nullptr;
    bool read_since_update = false;
    size_t read_size = 0;
    std::vector<uint8_t> read_data;
    fuse_req_t event_request = nullptr;
    fuse_req_t interrupted = nullptr;
    fuse_pollhandle* poll_handle = nullptr;
    std::string control_text;
};

#endif
