#ifndef QUIVA_STREAMING_STREAM_OUTPUT_H
#define QUIVA_STREAMING_STREAM_OUTPUT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dvb/file_descriptor.h"

// Where one channel stream's packets go: a recording file, written with
// blocking writes so nothing is lost, or the display pipe. A recording file
// is made before its stream runs (create); the first write that fails (a
// full disk, the size limit, an I/O error) ends it for good: the file keeps
// the whole packets it holds, and get_write_error says why. The pipe is never
// allowed to hold up the frontend thread: its write end is opened without
// blocking once a reader exists, and while the pipe is full new packets are
// dropped. A reader that went away is an ordinary write error, as is a file
// reaching the size limit: the writing thread must not take SIGPIPE or
// SIGXFSZ (the frontend thread blocks both for itself). The pipe is reopened
// for the next reader. Used by the frontend thread, but for create; the
// count of dropped packets may be read from any thread.
class StreamOutput
{
public:
    // Nothing is opened before the first write. The buffer holds a batch of
    // the frontend thread's reads (1024 packets); more goes out at once.
    StreamOutput(const std::string& path, bool is_pipe);
    // A recording file that never got a byte is removed.
    ~StreamOutput();
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    // Creates (or empties) the recording file, on the thread that asks for
    // the recording before its stream is shared. Exception in the user's
    // words: "The recording folder '%1' does not exist", "... is not a
    // folder", or "Cannot create '%1': %2" with the system's reason.
    void create();
    // A file is open from create until its write fails; a pipe is opened
    // here once a reader exists (false: try again later).
    bool open();
    bool is_open() const { return fd.is_open(); }
    // Monotonic time (microseconds) of the last successful open.
    int64_t get_open_time() const { return open_time; }
    // Appends whole packets; a full pipe drops them.
    void write(const uint8_t* data, size_t length);
    // Hands the buffered bytes to the kernel as far as it takes them.
    void flush();

    size_t get_dropped_packets() const { return dropped_packets; }
    // The errno of the write that ended a recording file, or 0.
    int get_write_error() const { return write_error; }
    // Bytes the file holds.
    int64_t get_file_size() const { return file_size; }

private:
    void write_file();
    void write_pipe();
    void drop(size_t length);
    void fail();
    void end_file(int error);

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
    std::atomic<int> write_error;
    std::atomic<int64_t> file_size;
};

#endif
