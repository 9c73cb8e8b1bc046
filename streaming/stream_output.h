#ifndef QUIVA_STREAMING_STREAM_OUTPUT_H
#define QUIVA_STREAMING_STREAM_OUTPUT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dvb/file_descriptor.h"

// Where one channel stream's packets go: a recording file, written with
// blocking writes so nothing is lost, or the display pipe. A recording that
// cannot be written (a full disk) says so once and drops whole packets until
// it can be written again; what the file holds stays intact and aligned. The pipe is never
// allowed to hold up the frontend thread: its write end is opened without
// blocking once a reader exists, and while the pipe is full new packets are
// dropped. A reader that went away is an ordinary write error, as is a file
// reaching the size limit: the writing thread must not take SIGPIPE or
// SIGXFSZ (the frontend thread blocks both for itself). The pipe is reopened
// for the next reader. Used by the frontend thread only; the count of
// dropped packets may be read from any thread.
class StreamOutput
{
public:
    // Nothing is opened before the first write. The buffer holds a batch of
    // the frontend thread's reads (1024 packets); more goes out at once.
    StreamOutput(const std::string& path, bool is_pipe);
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    // Opens if needed. A file that cannot be opened throws SystemException
    // and gives false for a second after; a pipe without a reader gives
    // false (try again later).
    bool open();
    bool is_open() const { return fd.is_open(); }
    // Monotonic time (microseconds) of the last successful open.
    int64_t get_open_time() const { return open_time; }
    // Appends whole packets; a full pipe drops them.
    void write(const uint8_t* data, size_t length);
    // Hands the buffered bytes to the kernel as far as it takes them.
    void flush();

    size_t get_dropped_packets() const { return dropped_packets; }

private:
    void write_file();
    void write_pipe();
    void drop(size_t length);
    void fail();

    std::string path;
    bool is_pipe;
    FileDescriptor fd;
    std::vector<uint8_t> buffer;
    size_t used;
    bool stalled;
    std::atomic<size_t> dropped_packets;
    size_t stall_dropped;
    int64_t next_open_attempt;
    int64_t open_time;
    // Bytes of its last packet the file holds when a write stopped short.
    size_t file_phase;
    bool write_failed;
};

#endif
