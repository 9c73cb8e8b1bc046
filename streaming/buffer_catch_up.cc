#include "streaming/buffer_catch_up.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "streaming/stream_output.h"

namespace {

const size_t PACKET_SIZE = 188;
// A slice per batch: several times the fastest channel's batch, so the
// copy gains on live, yet short enough not to hold up the tuner's reads.
const size_t SLICE_BYTES = 4096 * PACKET_SIZE;
const size_t WRITE_BYTES = 256 * PACKET_SIZE;
// The copy begins this much before the programme: its first whole picture,
// which may be a group of pictures (half a second or more) after the mark,
// then falls on the start rather than after it.
const int64_t LEAD_US = 500000;

}

BufferCatchUp::BufferCatchUp(std::shared_ptr<const LiveBufferState> state, int64_t start_offset)
    : state(std::move(state)), position(start_offset), copied(0), slice(SLICE_BYTES)
{
    const int reader = this->state->get_reader();
    fd.reset(reader == -1 ? -1 : fcntl(reader, F_DUPFD_CLOEXEC, 0));
    if (!fd.is_open())
    {
        throw SystemException(Glib::ustring::compose(_("Cannot read the live buffer '%1'"), this->state->get_path()));
    }
}

bool BufferCatchUp::finish(StreamOutput& output)
{
    if (state->get_extent().end_offset - position > static_cast<int64_t>(SLICE_BYTES))
    {
        return false;
    }
    copy_slice(output);
    return true;
}

void BufferCatchUp::copy_slice(StreamOutput& output)
{
    const LiveBufferState::Extent extent = state->get_extent();
    if (position < extent.start_offset)
    {
        g_message("The live buffer gave up %lld bytes before they were recorded",
                  static_cast<long long>(extent.start_offset - position));
        position = extent.start_offset;
    }
    const int64_t wanted = std::min<int64_t>(SLICE_BYTES, extent.end_offset - position);
    if (wanted <= 0)
    {
        return;
    }
    ssize_t result;
    do
    {
        result = ::pread(fd.get(), slice.data(), wanted, position);
    } while (result == -1 && errno == EINTR);
    if (result < static_cast<ssize_t>(PACKET_SIZE))
    {
        // Nothing more can come from it: the recording goes on live.
        g_message("The live buffer cannot be read: %s", result >= 0 ? "it ends early" : g_strerror(errno));
        position = extent.end_offset;
        return;
    }
    const size_t whole = result - result % PACKET_SIZE;
    // The output's buffer takes a batch of reads at a time.
    for (size_t done = 0; done < whole; done += WRITE_BYTES)
    {
        output.write(slice.data() + done, std::min(WRITE_BYTES, whole - done));
    }
    position += whole;
    copied += whole;
}

bool find_catch_up_start(const LiveBufferState& state, time_t programme_start, int64_t now_real_us,
                         int64_t now_monotonic_us, CatchUpStart& start)
{
    const LiveBufferState::Extent extent = state.get_extent();
    const int64_t wanted_us = now_monotonic_us - (now_real_us - static_cast<int64_t>(programme_start) * 1000000);
    if (extent.end_offset <= extent.start_offset || wanted_us >= extent.end_us)
    {
        return false;
    }
    const LiveBufferState::Mark mark = state.find_mark(wanted_us - LEAD_US);
    start.offset = mark.offset;
    start.from_programme_start = extent.start_us <= wanted_us;
    start.from = start.from_programme_start
                     ? programme_start
                     : static_cast<time_t>((now_real_us - (now_monotonic_us - mark.time_us)) / 1000000);
    return true;
}
