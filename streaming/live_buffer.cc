/*
 * Appends the display's packets to a file and keeps its size bounded by forgetting the oldest
 * marks and punching out the data before them. Packets gather in memory until a flush, which opens
 * the file at first use, marks the time, writes, adjusts the limit to the free space, trims, and
 * last publishes the new end. Readers see the result through a shared state with its own mutex;
 * the writer keeps a second list of marks that it can use without locking, and both lists must
 * change together.
 */
#include "streaming/live_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

#include "core/configuration.h"
#include "core/event_channel.h"
#include "core/i18n.h"

namespace {

const size_t PACKET_SIZE = 188;
const int64_t MEGABYTE = 1024 * 1024;
const int64_t SECOND_US = 1000000;
// Holes are punched in whole steps of this, so no block that holds data
// kept is cleared.
const int64_t PUNCH_STEP = 64 * 1024;
const int64_t SPACE_CHECK_US = 2 * SECOND_US;
// Places to start playing from, this far apart.
const int64_t MARK_INTERVAL_US = SECOND_US / 5;
// A shrunk buffer keeps at least this much, a few seconds of a channel.
const int64_t SMALLEST_BYTES = MEGABYTE;
const int64_t DEFAULT_RESERVE_MEGABYTES = 256;

}

// A copy made under the lock, so its offsets and times belong to the same moment.
LiveBufferState::Extent LiveBufferState::get_extent() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return extent;
}

// Relies on marks being in time order. With marks at 0, 200 and 400 ms, a search for 300 ms gives
// the one at 200 ms.
LiveBufferState::Mark LiveBufferState::find_mark(int64_t time_us) const
{
    std::lock_guard<std::mutex> guard(mutex);
    Mark found{extent.start_us, extent.start_offset};
    for (const Mark& mark : marks)
    {
        if (mark.time_us > time_us)
        {
            break;
        }
        found = mark;
    }
    return found;
}

// The caller holds the mutex, which is not recursive. Without marks the start equals the end, so
// the extent is empty.
void LiveBufferState::update_start()
{
    extent.start_offset = marks.empty() ? extent.end_offset : marks.front().offset;
    extent.start_us = marks.empty() ? extent.end_us : marks.front().time_us;
}

void LiveBufferState::add_mark(const Mark& mark)
{
    std::lock_guard<std::mutex> guard(mutex);
    marks.push_back(mark);
    update_start();
}

// There must be a mark to drop; trim() sees to that by keeping its last one.
void LiveBufferState::drop_first_mark()
{
    std::lock_guard<std::mutex> guard(mutex);
    marks.pop_front();
    update_start();
}

void LiveBufferState::set_end(int64_t end_offset, int64_t end_us, int64_t limit_bytes)
{
    std::lock_guard<std::mutex> guard(mutex);
    extent.end_offset = end_offset;
    extent.end_us = end_us;
    extent.limit_bytes = limit_bytes;
    update_start();
}

void LiveBufferState::set_reader(int fd)
{
    std::lock_guard<std::mutex> guard(mutex);
    reader.reset(fd);
}

int LiveBufferState::get_reader() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return reader.get();
}

// The first space check is due at time 0, so the first flush that reaches the disk makes it.
LiveBuffer::LiveBuffer(const std::string& path, const LiveBufferLimits& limits, EventChannel& events)
    : path(path), limits(limits), events(events), written(0), punched(0), limit_bytes(limits.max_bytes),
      next_space_check_us(0), shrunk(false), failed(false), state(std::make_shared<LiveBufferState>(path))
{
    pending.reserve(1024 * PACKET_SIZE);
}

// Only a file that was opened here is unlinked. The state may outlive the buffer, and its reader
// descriptor can still read the unlinked file.
LiveBuffer::~LiveBuffer()
{
    if (fd.is_open())
    {
        fd.reset();
        g_unlink(path.c_str());
        g_debug("Live buffer '%s' removed after %lld bytes", path.c_str(), static_cast<long long>(written));
    }
}

void LiveBuffer::write(const uint8_t* data, size_t length)
{
    pending.insert(pending.end(), data, data + length);
}

// Tried once: after a failure each flush discards its packets and nothing more is logged.
// Truncation makes the file match written, which starts at 0.
bool LiveBuffer::open()
{
    if (fd.is_open() || failed)
    {
        return fd.is_open();
    }
    g_mkdir_with_parents(Glib::path_get_dirname(path).c_str(), 0700);
    fd.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.is_open())
    {
        failed = true;
        g_message("No live buffer: cannot create '%s': %s", path.c_str(), g_strerror(errno));
        return false;
    }
    state->set_reader(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    g_message("Live buffer '%s' started (at most %lld MB, %lld s)", path.c_str(),
              static_cast<long long>(limits.max_bytes / MEGABYTE), static_cast<long long>(limits.max_us / SECOND_US));
    return true;
}

void LiveBuffer::flush(int64_t now_us)
{
    if (pending.empty() || !open())
    {
        pending.clear();
        return;
    }
    // Flushes at 0, 100 and 200 ms leave marks at 0 and 200 ms. The mark is taken before writing,
    // so its offset is where the new data begins.
    if (marks.empty() || now_us - marks.back().time_us >= MARK_INTERVAL_US)
    {
        marks.push_back({now_us, written});
        state->add_mark(marks.back());
    }
    write_pending();
    // Comes before trim(), so a lowered limit takes effect in this same flush.
    if (now_us >= next_space_check_us)
    {
        next_space_check_us = now_us + SPACE_CHECK_US;
        check_space();
    }
    trim(now_us);
    // Last, so that readers are not shown an end beyond what has been written.
    state->set_end(written, now_us, limit_bytes);
}

// A disk that is full drops the data, as a whole, and leaves the file as it
// was; the buffer goes on when there is room again.
void LiveBuffer::write_pending()
{
    size_t done = 0;
    while (done < pending.size())
    {
        // The explicit offset lets a later write cover the remains of a cut packet. A short write
        // goes round the loop again for the rest.
        const ssize_t result = ::pwrite(fd.get(), pending.data() + done, pending.size() - done, written + done);
        if (result == -1 && errno == EINTR)
        {
            continue;
        }
        if (result <= 0)
        {
            g_debug("Live buffer write failed: %s", result == 0 ? "no room" : g_strerror(errno));
            // Only whole packets count; the rest is written over next time.
            done -= done % PACKET_SIZE;
            break;
        }
        done += result;
    }
    // If writing stops at 500 bytes, done is cut to 376, two packets, and the next write starts
    // over the 124 left behind.
    written += done;
    pending.clear();
}

// The newest mark stays even when it exceeds a limit. Marks leave the shared state before their
// data is punched out, so a newly read extent does not start in the hole.
void LiveBuffer::trim(int64_t now_us)
{
    while (marks.size() > 1 &&
           (written - marks.front().offset > limit_bytes || now_us - marks.front().time_us > limits.max_us))
    {
        marks.pop_front();
        state->drop_first_mark();
    }
    const int64_t start = marks.empty() ? written : marks.front().offset;
    // Rounded down: a start of 200000 gives 196608, three steps, and the bytes between stay on
    // disk.
    const int64_t hole_end = start / PUNCH_STEP * PUNCH_STEP;
    if (hole_end <= punched)
    {
        return;
    }
    // The file's size and offsets are unchanged by the hole. When a later attempt fails, punched
    // stays put and the next trim tries again from there.
    if (fallocate(fd.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, punched, hole_end - punched) == 0)
    {
        punched = hole_end;
    }
    else if (punched == 0)
    {
        // Said once: such a file system keeps the whole stream on disk.
        g_message("The live buffer's file system cannot give back its oldest part: %s", g_strerror(errno));
        punched = hole_end;
    }
}

void LiveBuffer::check_space()
{
    struct statvfs space;
    if (fstatvfs(fd.get(), &space) != 0)
    {
        return;
    }
    const int64_t free_bytes = static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize);
    const int64_t held = written - (marks.empty() ? written : marks.front().offset);
    // What is held counts as reclaimable. With 300 MB held, 100 MB free and a 256 MB reserve, 144
    // MB are allowed: giving up 156 MB brings free space up to the reserve.
    const int64_t allowed = std::max(SMALLEST_BYTES, std::min(limits.max_bytes, held + free_bytes - limits.reserve_bytes));
    // Further cuts are silent until the full limit is allowed again, which clears shrunk.
    if (allowed < limit_bytes && !shrunk)
    {
        g_message("Free space %lld MB is below the reserve of %lld MB: live buffer cut to %lld MB",
                  static_cast<long long>(free_bytes / MEGABYTE), static_cast<long long>(limits.reserve_bytes / MEGABYTE),
                  static_cast<long long>(allowed / MEGABYTE));
        events.post(EventKind::ERROR, 0,
                    Glib::ustring::compose(_("The disk is nearly full: the live buffer was cut to %1 MB"),
                                           static_cast<long long>(allowed / MEGABYTE)));
    }
    shrunk = allowed < limits.max_bytes;
    limit_bytes = allowed;
}

std::string get_live_buffer_folder()
{
    const std::string cache = Glib::getenv("XDG_CACHE_HOME");
    if (!cache.empty())
    {
        return Glib::build_filename(cache, "quiva");
    }
    const std::string home = Glib::getenv("HOME");
    return Glib::build_filename(home.empty() ? Glib::get_home_dir() : home, ".cache", "quiva");
}

namespace {

// A buffer left by a run that did not end normally.
void remove_stale_buffers(const std::string& folder)
{
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (dir == nullptr)
    {
        return;
    }
    while (const char* name = g_dir_read_name(dir))
    {
        // A buffer still in use loses its name too, but its open descriptors go on working.
        if (g_str_has_prefix(name, "live-") && g_str_has_suffix(name, ".ts"))
        {
            g_unlink(Glib::build_filename(folder, name).c_str());
        }
    }
    g_dir_close(dir);
}

}

// The file itself is not created until the first flush with data. A reserve of zero or less means
// the default.
std::unique_ptr<LiveBuffer> make_live_buffer(Configuration& configuration, EventChannel& events)
{
    LiveBufferLimits limits;
    limits.max_bytes = configuration.get_int("live_buffer_megabytes") * MEGABYTE;
    limits.max_us = configuration.get_int("live_buffer_minutes") * 60 * SECOND_US;
    const int reserve = configuration.get_int("live_buffer_reserve_megabytes");
    limits.reserve_bytes = (reserve > 0 ? reserve : DEFAULT_RESERVE_MEGABYTES) * MEGABYTE;
    const std::string folder = get_live_buffer_folder();
    remove_stale_buffers(folder);
    const std::string name = Glib::ustring::compose("live-%1.ts", g_get_monotonic_time());
    return std::make_unique<LiveBuffer>(Glib::build_filename(folder, name), limits, events);
}
