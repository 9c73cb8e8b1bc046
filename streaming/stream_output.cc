#include "streaming/stream_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <glib.h>
#include <glibmm/convert.h>
#include <glibmm/miscutils.h>

#include "core/exception.h"
#include "core/i18n.h"

namespace {

const size_t PACKET_SIZE = 188;
const size_t BUFFER_SIZE = 1024 * PACKET_SIZE;
// The pipe holds a few batches of a display, so that writing it once a batch
// does not overflow it while the player reads on (the default is 64 KiB).
const int PIPE_SIZE = 512 * 1024;
// A pipe without a reader is retried at most this often (microseconds).
const int64_t OPEN_RETRY_INTERVAL = 10000;

}

StreamOutput::StreamOutput(const std::string& path, bool is_pipe)
    : path(path), is_pipe(is_pipe), buffer(BUFFER_SIZE), used(0), stalled(false), dropped_packets(0),
      stall_dropped(0), next_open_attempt(0), open_time(0), write_error(0), file_size(0)
{
}

StreamOutput::~StreamOutput()
{
    if (is_pipe || (!fd.is_open() && write_error == 0) || file_size != 0)
    {
        return;
    }
    fd.reset();
    // Only an empty file of ours: the target may be a device (/dev/full).
    struct stat status = {};
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0)
    {
        g_debug("Removing the empty recording file '%s'", path.c_str());
        ::unlink(path.c_str());
    }
}

// The folder is looked at first: "does not exist" says more than the
// system's "No such file or directory".
void StreamOutput::create()
{
    const std::string folder = Glib::path_get_dirname(path);
    struct stat status = {};
    if (stat(folder.c_str(), &status) == -1 && errno == ENOENT)
    {
        throw Exception(Glib::ustring::compose(_("The recording folder '%1' does not exist"),
                                               Glib::filename_display_name(folder)));
    }
    if (stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
    {
        throw Exception(Glib::ustring::compose(_("The recording folder '%1' is not a folder"),
                                               Glib::filename_display_name(folder)));
    }
    const int result = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (result == -1)
    {
        const int error = errno;
        g_message("Failed to create recording file '%s': %s", path.c_str(), g_strerror(error));
        throw Exception(Glib::ustring::compose(_("Cannot create '%1': %2"), Glib::filename_display_name(path),
                                               g_strerror(error)));
    }
    fd.reset(result);
    open_time = g_get_monotonic_time();
}

bool StreamOutput::open()
{
    if (fd.is_open())
    {
        return true;
    }
    if (!is_pipe)
    {
        // Never opened again: that would empty what the file holds.
        return false;
    }
    const int64_t now = g_get_monotonic_time();
    if (now < next_open_attempt)
    {
        return false;
    }
    // Without a reader this fails with ENXIO instead of waiting for one.
    const int result = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (result == -1)
    {
        next_open_attempt = now + OPEN_RETRY_INTERVAL;
        return false;
    }
    fd.reset(result);
    open_time = now;
    if (fcntl(fd.get(), F_SETPIPE_SZ, PIPE_SIZE) == -1)
    {
        g_debug("Display pipe keeps its size: %s", g_strerror(errno));
    }
    g_debug("Display pipe '%s' opened by its reader", path.c_str());
    return true;
}

void StreamOutput::write(const uint8_t* data, size_t length)
{
    if (used + length > buffer.size())
    {
        flush();
    }
    if (!fd.is_open())
    {
        // The reader went away, perhaps in that flush: nothing is kept for
        // the next one, which starts afresh with the tables.
        return;
    }
    if (used + length > buffer.size())
    {
        drop(length);
        return;
    }
    memcpy(buffer.data() + used, data, length);
    used += length;
}

void StreamOutput::flush()
{
    if (used == 0 || !fd.is_open())
    {
        return;
    }
    if (is_pipe)
    {
        write_pipe();
    }
    else
    {
        write_file();
    }
}

void StreamOutput::write_file()
{
    size_t done = 0;
    while (done < used)
    {
        const ssize_t result = ::write(fd.get(), buffer.data() + done, used - done);
        if (result == -1 && errno == EINTR)
        {
            continue;
        }
        if (result <= 0)
        {
            file_size += done;
            end_file(result == 0 ? ENOSPC : errno);
            return;
        }
        done += result;
    }
    file_size += done;
    used = 0;
}

// What the file holds stays a stream of whole packets: the start of one that
// did not fit is cut off again.
void StreamOutput::end_file(int error)
{
    g_debug("Failed to write to output channel");
    const int64_t whole = file_size - file_size % PACKET_SIZE;
    if (whole != file_size && ftruncate(fd.get(), whole) == 0)
    {
        file_size = whole;
    }
    g_message("Failed to write to '%s': %s; the recording ends with the %lld bytes written", path.c_str(),
              g_strerror(error), static_cast<long long>(file_size));
    dropped_packets += used / PACKET_SIZE;
    used = 0;
    write_error = error;
    fd.reset();
}

void StreamOutput::write_pipe()
{
    const ssize_t result = ::write(fd.get(), buffer.data(), used);
    if (result == -1)
    {
        if (errno != EAGAIN && errno != EINTR)
        {
            fail();
        }
        return;
    }
    // A partial write leaves the rest of a packet: it goes first next time.
    memmove(buffer.data(), buffer.data() + result, used - result);
    used -= result;
    if (stalled)
    {
        g_message("Display pipe writable again after dropping %zu packets", stall_dropped);
        stalled = false;
        stall_dropped = 0;
    }
}

void StreamOutput::drop(size_t length)
{
    if (!stalled)
    {
        g_message("Display pipe is full: dropping display packets until the player reads again");
        stalled = true;
    }
    const size_t packets = (length + PACKET_SIZE - 1) / PACKET_SIZE;
    stall_dropped += packets;
    dropped_packets += packets;
}

// The reader has gone; what is buffered is lost and the next reader gets a
// fresh start.
void StreamOutput::fail()
{
    g_debug("Failed to write to output channel");
    fd.reset();
    used = 0;
    stalled = false;
    stall_dropped = 0;
}
