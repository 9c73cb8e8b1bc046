#include "streaming/stream_output.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <glib.h>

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
// A recording file that cannot be created is retried this often.
const int64_t FILE_OPEN_RETRY_INTERVAL = 1000000;

}

StreamOutput::StreamOutput(const std::string& path, bool is_pipe)
    : path(path), is_pipe(is_pipe), buffer(BUFFER_SIZE), used(0), stalled(false), dropped_packets(0),
      stall_dropped(0), next_open_attempt(0), open_time(0), file_phase(0), write_failed(false)
{
}

bool StreamOutput::open()
{
    if (fd.is_open())
    {
        return true;
    }
    const int64_t now = g_get_monotonic_time();
    if (now < next_open_attempt)
    {
        return false;
    }
    if (!is_pipe)
    {
        const int result = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (result == -1)
        {
            const int error = errno;
            // Said once, not for every packet of the retries.
            if (next_open_attempt == 0)
            {
                g_message("Failed to create recording file '%s': %s", path.c_str(), g_strerror(error));
            }
            next_open_attempt = now + FILE_OPEN_RETRY_INTERVAL;
            errno = error;
            throw SystemException(Glib::ustring::compose(_("Failed to open '%1' for writing"), path));
        }
        fd.reset(result);
        open_time = now;
        return true;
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
    int error = 0;
    while (done < used)
    {
        const ssize_t result = ::write(fd.get(), buffer.data() + done, used - done);
        if (result == -1 && errno == EINTR)
        {
            continue;
        }
        if (result <= 0)
        {
            error = result == 0 ? ENOSPC : errno;
            break;
        }
        done += result;
    }
    file_phase = (file_phase + done) % PACKET_SIZE;
    if (done == used)
    {
        used = 0;
        if (write_failed)
        {
            g_message("Writing to '%s' again after dropping %zu packets", path.c_str(), stall_dropped);
            write_failed = false;
            stall_dropped = 0;
        }
        return;
    }
    g_debug("Failed to write to output channel");
    if (!write_failed)
    {
        g_message("Failed to write to '%s': %s; packets are dropped until it can be written again", path.c_str(),
                  g_strerror(error));
        write_failed = true;
    }
    // What the file holds stays intact: the rest of a packet it has the start
    // of is kept for the next attempt, so it goes on packet by packet once
    // there is room again. Only the whole packets that did not fit are lost.
    const size_t keep = file_phase == 0 ? 0 : PACKET_SIZE - file_phase;
    const size_t lost = used - done - keep;
    memmove(buffer.data(), buffer.data() + done, keep);
    used = keep;
    stall_dropped += lost / PACKET_SIZE;
    dropped_packets += lost / PACKET_SIZE;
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
