#ifndef QUIVA_STREAMING_LIVE_BUFFER_H
#define QUIVA_STREAMING_LIVE_BUFFER_H

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dvb/file_descriptor.h"

class Configuration;
class EventChannel;

struct LiveBufferLimits
{
    int64_t max_bytes = 0;
    int64_t max_us = 0;
    // Free space the disk keeps: below it the buffer gives up its oldest part.
    int64_t reserve_bytes = 0;
};

// The part of a live buffer's file that holds the stream, as the GUI thread
// reads it while the frontend thread writes. Offsets are the file's own: the
// file only grows, its older part is given back to the disk as a hole.
class LiveBufferState
{
public:
    struct Mark
    {
        int64_t time_us; // monotonic
        int64_t offset;  // where the data written at time_us begins
    };
    struct Extent
    {
        int64_t start_offset = 0;
        int64_t end_offset = 0;
        int64_t start_us = 0;
        int64_t end_us = 0;
        int64_t limit_bytes = 0;
    };

    explicit LiveBufferState(const std::string& path) : path(path) {}
    const std::string& get_path() const { return path; }
    Extent get_extent() const;
    // The last mark at or before time_us, or the buffer's first.
    Mark find_mark(int64_t time_us) const;

    // The frontend thread's side: marks added at the end, given up at the
    // start, and where the file ends.
    void add_mark(const Mark& mark);
    void drop_first_mark();
    void set_end(int64_t end_offset, int64_t end_us, int64_t limit_bytes);
    // A descriptor that reads the file, or -1 before it is made: a reader
    // dup()s it, so a file removed by name meanwhile still reads.
    void set_reader(int fd);
    int get_reader() const;

private:
    void update_start();

    const std::string path;
    mutable std::mutex mutex;
    std::deque<Mark> marks;
    Extent extent;
    FileDescriptor reader;
};

// The display's stream kept on disk behind the live picture, so that it can
// be paused and played back: every packet the display gets is appended to a
// file in the cache folder, and what is older than the length or beyond the
// size limit is punched out of it (the file stays one file to seek in, its
// disk use stays bounded). While the disk's free space is below the reserve
// the buffer shrinks and says so on the event channel, once; live TV is not
// affected by anything that goes wrong here. The file is removed with the
// buffer. Written by the frontend thread only.
class LiveBuffer
{
public:
    LiveBuffer(const std::string& path, const LiveBufferLimits& limits, EventChannel& events);
    ~LiveBuffer();
    LiveBuffer(const LiveBuffer&) = delete;
    LiveBuffer& operator=(const LiveBuffer&) = delete;

    // Whole packets, kept until the next flush.
    void write(const uint8_t* data, size_t length);
    // Writes what was kept, marks the time and trims; now_us is monotonic.
    void flush(int64_t now_us);

    std::shared_ptr<const LiveBufferState> get_state() const { return state; }

private:
    bool open();
    void write_pending();
    void trim(int64_t now_us);
    void check_space();

    std::string path;
    LiveBufferLimits limits;
    EventChannel& events;
    FileDescriptor fd;
    std::vector<uint8_t> pending;
    int64_t written;
    // Where the hole punched at the start ends.
    int64_t punched;
    // The state's marks, as this thread keeps them.
    std::deque<LiveBufferState::Mark> marks;
    int64_t limit_bytes;
    int64_t next_space_check_us;
    bool shrunk;
    bool failed;
    std::shared_ptr<LiveBufferState> state;
};

// The cache folder's buffer for a new display, with the limits of the
// preferences. GUI thread (it reads the configuration).
std::unique_ptr<LiveBuffer> make_live_buffer(Configuration& configuration, EventChannel& events);
// $XDG_CACHE_HOME/quiva, or ~/.cache/quiva.
std::string get_live_buffer_folder();

#endif
