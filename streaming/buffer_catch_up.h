#ifndef QUIVA_STREAMING_BUFFER_CATCH_UP_H
#define QUIVA_STREAMING_BUFFER_CATCH_UP_H

#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "dvb/file_descriptor.h"
#include "streaming/live_buffer.h"

class StreamOutput;

// Where in the buffer a recording of a programme that began earlier starts.
struct CatchUpStart
{
    int64_t offset = 0;
    // The wall-clock time the copy begins at: the programme's start, or the
    // buffer's oldest point when it does not reach back that far.
    time_t from = 0;
    bool from_programme_start = false;
};

// The buffer's mark half a second before the programme's start (wall
// clock, seconds), given the wall and monotonic clocks now; false when the
// buffer holds nothing from before now and the programme's start.
bool find_catch_up_start(const LiveBufferState& state, time_t programme_start, int64_t now_real_us,
                         int64_t now_monotonic_us, CatchUpStart& start);

// A recording that starts behind live: it copies the display's live buffer
// from a mark on, a slice at a time, until it has what the buffer holds,
// then takes the live packets. The buffer is written and trimmed by the same
// frontend thread that calls this, between its batches, so what it reads is
// whole. It reads through its own copy of the buffer's descriptor, so the
// file stays readable should the buffer end (or the file lose its name)
// meanwhile; a buffer that ended grows no more and the copy simply finishes.
class BufferCatchUp
{
public:
    // SystemException when the buffer's file cannot be read.
    BufferCatchUp(std::shared_ptr<const LiveBufferState> state, int64_t start_offset);

    // Before the live packets of a batch, while the buffer still ends where
    // the last batch left it: copies the rest when it is no more than a
    // slice, and says whether the live packets may now follow (without a
    // gap or a repeat). Whichever stream the frontend thread flushes first,
    // the copy ends here.
    bool finish(StreamOutput& output);
    // The next slice (a few megabytes) into the output. A part the buffer
    // gave up before it was copied is skipped, and logged.
    void copy_slice(StreamOutput& output);
    int64_t get_copied() const { return copied; }

private:
    std::shared_ptr<const LiveBufferState> state;
    FileDescriptor fd;
    int64_t position;
    int64_t copied;
    std::vector<uint8_t> slice;
};

#endif
