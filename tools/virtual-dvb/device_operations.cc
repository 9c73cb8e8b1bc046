// The file operations of the device files: open rules, reads that wait like
// the kernel's, ioctls, poll and the deferred replies.
#include "fuse_server.h"

#include "clock.h"
#include "open_file.h"

#include <cerrno>
#include <cstring>
#include <glib.h>
#include <poll.h>

namespace
{

// Inode 2 is the control file, the one openable file that belongs to no adapter, so open() exempts
// it from the adapter check.
const fuse_ino_t CONTROL_INO = 2;
// From 16 up the inodes come in groups of four: remainder 0 is a directory, 1 the frontend, 2 the
// demux and 3 the dvr. Inode 22 gives (22 - 16) % 4 = 2, a demux.
const fuse_ino_t FIRST_ADAPTER_INO = 16;

// The handle is the raw pointer that open() stored in fh. It stays valid until release() deletes
// the file.
OpenFile* file_of(fuse_file_info* fi)
{
    return reinterpret_cast<OpenFile*>(fi->fh);
}

void on_interrupt(fuse_req_t req, void* data)
{
    // Replying here would race libfuse's own bookkeeping; service() does it.
    static_cast<OpenFile*>(data)->interrupted = req;
}

}

// Until the end of this method the unique_ptr owns the file, so an early return with an error
// frees it. Every refusal comes before the file enters a shared table, so there is nothing to
// undo.
void FuseServer::open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    AdapterDevice* adapter = adapter_of(ino);
    int device = ino >= FIRST_ADAPTER_INO ? (int)((ino - FIRST_ADAPTER_INO) % 4) : -1;
    if (stopping)
    {
        fuse_reply_err(req, ENODEV);
        return;
    }
    // Directories answer EISDIR and other inodes without an adapter ENOENT.
    if (ino != CONTROL_INO && (adapter == nullptr || device == 0))
    {
        fuse_reply_err(req, ino == FUSE_ROOT_ID || device == 0 ? EISDIR : ENOENT);
        return;
    }
    OpenFile::Kind kind = ino == CONTROL_INO ? OpenFile::Kind::CONTROL
        : device == 1 ? OpenFile::Kind::FRONTEND : device == 2 ? OpenFile::Kind::DEMUX : OpenFile::Kind::DVR;
    auto file = std::make_unique<OpenFile>(kind, adapter, fi->flags);
    if (kind == OpenFile::Kind::FRONTEND)
    {
        if (adapter->get_config().type == DeliverySystem::BROKEN)
        {
            fuse_reply_err(req, EIO);
            return;
        }
        // Like dvb_frontend: any number of readers, one writer.
        if (file->writable() && !frontend_writers.insert(adapter).second)
        {
            fuse_reply_err(req, EBUSY);
            return;
        }
    }
    else if (kind == OpenFile::Kind::DVR && file->readable())
    {
        // Like dmxdev: read and write at once is for duplex hardware only,
        // and each reader starts with a fresh buffer of the default size.
        if (file->writable())
        {
            fuse_reply_err(req, EOPNOTSUPP);
            return;
        }
        // The emplace both tests and claims the reader's place. It must come before the resize, or
        // a refused second open would empty the buffer of the reader that is already there.
        if (!dvr_readers.emplace(adapter, file.get()).second)
        {
            fuse_reply_err(req, EBUSY);
            return;
        }
        adapter->get_dvr().resize(AdapterDevice::DVR_BUFFER_SIZE);
        adapter->set_dvr_reader(true);
    }
    else if (kind == OpenFile::Kind::DEMUX)
    {
        // The adapter gets a plain pointer to the filter while the file owns it, so release() has
        // to take it off the adapter before it deletes the file.
        file->filter = std::make_unique<DemuxFilter>();
        adapter->add_filter(file->filter.get());
    }
    // With direct_io the kernel passes each read on with its own size instead of serving it from
    // the page cache, which live data and short reads need.
    fi->direct_io = 1;
    fi->nonseekable = 1;
    fi->fh = reinterpret_cast<uint64_t>(file.get());
    files.insert(file.get());
    if (fuse_reply_open(req, fi) != 0)
    {
        // When the reply fails the opener is gone and no release request will follow, so the
        // claims are undone here. The null request tells release() not to reply.
        fuse_file_info copy = *fi;
        release(nullptr, &copy);
    }
    // On both paths the pointer is no longer ours: either fh holds it now, or release() has
    // already deleted the file.
    file.release();
}

// Gives back what open() claimed for the same kind and access mode. The two conditions must stay
// in step, or a writer's or reader's place stays taken for good.
void FuseServer::release(fuse_req_t req, fuse_file_info* fi)
{
    OpenFile* file = file_of(fi);
    if (file->kind == OpenFile::Kind::FRONTEND && file->writable())
    {
        frontend_writers.erase(file->adapter);
    }
    else if (file->kind == OpenFile::Kind::DVR && file->readable())
    {
        dvr_readers.erase(file->adapter);
        file->adapter->set_dvr_reader(false);
    }
    else if (file->kind == OpenFile::Kind::DEMUX)
    {
        file->adapter->remove_filter(file->filter.get());
    }
    if (file->poll_handle != nullptr)
    {
        fuse_pollhandle_destroy(file->poll_handle);
    }
    files.erase(file);
    delete file;
    if (req != nullptr)
    {
        fuse_reply_err(req, 0);
    }
}

void FuseServer::read(fuse_req_t req, size_t size, fuse_file_info* fi)
{
    OpenFile& file = *file_of(fi);
    // The flags come with the request and not from the open, so a change of O_NONBLOCK on the open
    // descriptor counts.
    bool nonblocking = (fi->flags & O_NONBLOCK) != 0;
    if (file.kind == OpenFile::Kind::FRONTEND)
    {
        fuse_reply_err(req, EINVAL);
    }
    else if (file.kind == OpenFile::Kind::CONTROL)
    {
        fuse_reply_buf(req, nullptr, 0);
    }
    else if (stopping)
    {
        fuse_reply_err(req, ENODEV);
    }
    else if (file.read_request != nullptr)
    {
        fuse_reply_err(req, EBUSY);  // a second reader thread on one descriptor
    }
    else
    {
        file.read_since_update = true;
        // try_stream_read() appends to read_data, so a new read has to start with it empty.
        file.read_data.clear();
        // Reads are most requests: they look at their own file only, and
        // bring the stream up to date only when it has nothing for them.
        quiet_request = true;
        // True means that the request has been answered and must not be used again. A non-blocking
        // read is always answered here, so only blocking ones go on to the update.
        bool done = try_read(file, req, size, nonblocking);
        if (!done)
        {
            file.adapter->update(now_us(), file.kind == OpenFile::Kind::DVR);
            done = try_read(file, req, size, nonblocking);
        }
        if (!done)
        {
            // service() repeats the read later with this size. Bytes collected so far stay in
            // read_data and count towards it.
            file.read_size = size;
            file.read_request = req;
            defer(file, req);
        }
    }
}

// Replies and returns true unless the read has to wait.
bool FuseServer::try_read(OpenFile& file, fuse_req_t req, size_t size, bool nonblocking)
{
    // A section read keeps no partial result: while it cannot complete, nothing is taken from the
    // filter. A non-blocking one goes straight to the filter and passes on its -EWOULDBLOCK.
    if (file.kind == OpenFile::Kind::DEMUX && file.filter->is_section())
    {
        if (!nonblocking && !file.filter->can_complete_read(size))
        {
            return false;
        }
        std::vector<uint8_t> data(size);
        ssize_t result = file.filter->read(data.data(), size);
        if (result < 0)
        {
            fuse_reply_err(req, (int)-result);
        }
        else
        {
            fuse_reply_buf(req, (const char*)data.data(), result);
        }
        return true;
    }
    return try_stream_read(file, req, size, nonblocking);
}

// dvr0 and TS filters: a blocking read collects until it has all it asked
// for; an interrupted one ends with what it has.
bool FuseServer::try_stream_read(OpenFile& file, fuse_req_t req, size_t size, bool nonblocking, bool interrupted)
{
    nonblocking = nonblocking || interrupted;
    std::vector<uint8_t>& data = file.read_data;
    // Bytes from earlier tries come first. With size 1000 and 600 bytes held, this try asks for
    // 400; if it gets 188, the data shrinks to 788 and a blocking read waits on.
    size_t had = data.size();
    data.resize(size);
    long result = file.kind == OpenFile::Kind::DVR
        ? file.adapter->get_dvr().read_or_error(data.data() + had, size - had)
        : file.filter->read(data.data() + had, size - had);
    // An error counts as no bytes, which trims the data back to what was held before.
    data.resize(had + std::max(result, 0L));
    if (result == -EWOULDBLOCK && !nonblocking && data.size() < size)
    {
        return false;
    }
    if (result > 0 && data.size() < size && !nonblocking)
    {
        return false;
    }
    // An error is reported only when no bytes are held; otherwise the reader gets a short read. An
    // interrupted read that found nothing gets EINTR in place of EWOULDBLOCK.
    if (data.empty() && result < 0)
    {
        fuse_reply_err(req, interrupted && result == -EWOULDBLOCK ? EINTR : (int)-result);
    }
    else
    {
        fuse_reply_buf(req, (const char*)data.data(), data.size());
    }
    data.clear();
    return true;
}

// If the interrupt has arrived already, libfuse calls on_interrupt() at once from here, so it is
// not lost between the request and this registration.
void FuseServer::defer(OpenFile& file, fuse_req_t req)
{
    fuse_req_interrupt_func(req, on_interrupt, &file);
}

// Runs each line as one command and stops at the first that fails; the lines before it stay in
// effect. For "a\nb" the loop runs "a", then start is 2 and "b" runs up to the end of the text, so
// the last line needs no newline.
void FuseServer::write(fuse_req_t req, const char* data, size_t size, fuse_file_info* fi)
{
    OpenFile& file = *file_of(fi);
    if (file.kind != OpenFile::Kind::CONTROL)
    {
        fuse_reply_err(req, EINVAL);  // no DMX_IN_DVR playback
        return;
    }
    std::string text(data, size);
    std::string error;
    size_t start = 0;
    while (start < text.size() && error.empty())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        error = controller->execute(text.substr(start, end - start), now_us());
        start = end + 1;
    }
    if (error.empty())
    {
        fuse_reply_write(req, size);
    }
    else
    {
        fuse_reply_err(req, EINVAL);
    }
}

void FuseServer::ioctl(fuse_req_t req, unsigned int command, void* arg, fuse_file_info* fi, const void* in,
    size_t in_size, size_t out_size)
{
    OpenFile& file = *file_of(fi);
    size_t size = _IOC_SIZE(command);
    // The size coded in the command must be covered on both sides, because the code below casts in
    // and out to the command's structure.
    if (((_IOC_DIR(command) & _IOC_WRITE) && in_size < size) || ((_IOC_DIR(command) & _IOC_READ) && out_size < size))
    {
        fuse_reply_err(req, EINVAL);
        return;
    }
    std::vector<uint8_t> out((_IOC_DIR(command) & _IOC_READ) ? size : 0);
    uintptr_t value = reinterpret_cast<uintptr_t>(arg);
    // Stays in place for commands that no branch takes, such as any ioctl on the control file.
    int result = -ENOTTY;
    // Handled here and not in the frontend because this command may have to wait for an event.
    if (file.kind == OpenFile::Kind::FRONTEND && command == FE_GET_EVENT)
    {
        if (!file.writable())
        {
            result = -EPERM;
        }
        else if (!file.adapter->get_frontend().has_event() && !(file.flags & O_NONBLOCK))
        {
            if (file.event_request != nullptr)
            {
                fuse_reply_err(req, EBUSY);
                return;
            }
            // No reply yet: service() answers once there is an event, or finish_interrupted() with
            // EINTR.
            file.event_request = req;
            defer(file, req);
            return;
        }
        else
        {
            result = file.adapter->get_frontend().pop_event(*reinterpret_cast<dvb_frontend_event*>(out.data()));
        }
    }
    else if (file.kind == OpenFile::Kind::FRONTEND
        && (command == QUIVA_FE_SET_PROPERTY || command == QUIVA_FE_GET_PROPERTY))
    {
        // The set command returns no data, so out is empty; where its pointer is null, the answer
        // goes to a scratch structure.
        quiva_flat_properties* answer = reinterpret_cast<quiva_flat_properties*>(out.data());
        quiva_flat_properties ignored;
        result = file.adapter->get_properties().ioctl(command, *static_cast<const quiva_flat_properties*>(in),
            answer != nullptr ? *answer : ignored, file.writable());
    }
    else if (file.kind == OpenFile::Kind::FRONTEND)
    {
        result = file.adapter->get_frontend().ioctl(command, value, in, out.data(), file.writable());
    }
    else if (file.kind == OpenFile::Kind::DEMUX)
    {
        result = file.filter->ioctl(command, value, in, out.data(), now_us());
    }
    else if (file.kind == OpenFile::Kind::DVR && command == DMX_SET_BUFFER_SIZE)
    {
        file.adapter->get_dvr().resize(value);
        result = 0;
    }
    if (result < 0)
    {
        fuse_reply_err(req, -result);
    }
    else
    {
        fuse_reply_ioctl(req, result, out.data(), out.size());
    }
}

unsigned FuseServer::poll_events(const OpenFile& file) const
{
    switch (file.kind)
    {
    case OpenFile::Kind::FRONTEND:
        return file.adapter->get_frontend().has_event() ? POLLIN | POLLRDNORM | POLLPRI : 0;
    case OpenFile::Kind::DEMUX:
        return file.filter->poll_events();
    case OpenFile::Kind::DVR:
    {
        const RingBuffer& dvr = file.adapter->get_dvr();
        // A pending error also counts as readable, so that a waiting reader wakes up and collects
        // it.
        unsigned events = dvr.error != 0 ? POLLIN | POLLRDNORM | POLLPRI | POLLERR : 0;
        return events | (dvr.empty() ? 0 : POLLIN | POLLRDNORM | POLLPRI);
    }
    default:
        return POLLIN | POLLOUT;
    }
}

void FuseServer::poll(fuse_req_t req, fuse_file_info* fi, fuse_pollhandle* ph)
{
    OpenFile& file = *file_of(fi);
    unsigned events = stopping ? POLLERR | POLLHUP : poll_events(file);
    // A handle is kept only while nothing is ready, and one per file at most. In the other cases
    // it is destroyed here, as libfuse leaves that to its receiver.
    if (ph != nullptr)
    {
        if (file.poll_handle != nullptr)
        {
            fuse_pollhandle_destroy(file.poll_handle);
        }
        file.poll_handle = nullptr;
        if (events == 0)
        {
            file.poll_handle = ph;
        }
        else
        {
            fuse_pollhandle_destroy(ph);
        }
    }
    fuse_reply_poll(req, events);
}

// service() must not open or release files, since that would change the set during this walk.
void FuseServer::service_all()
{
    for (OpenFile* file : files)
    {
        service(*file);
    }
}

// As dmxdev's read on a signal: the bytes already taken are returned, and
// only a read that has none fails with EINTR.
void FuseServer::finish_interrupted(OpenFile& file)
{
    // The stored request serves only for comparison. If it was answered in the meantime it matches
    // neither slot and no second reply is sent.
    if (file.read_request == file.interrupted)
    {
        if (file.kind == OpenFile::Kind::DEMUX && file.filter->is_section())
        {
            fuse_reply_err(file.read_request, EINTR);  // it waits for a whole section
        }
        else
        {
            // Called as interrupted, this always replies, so the slot can be cleared without a
            // look at the result.
            try_stream_read(file, file.read_request, file.read_size, true, true);
        }
        file.read_request = nullptr;
    }
    else if (file.event_request == file.interrupted)
    {
        fuse_reply_err(file.event_request, EINTR);
        file.event_request = nullptr;
    }
    file.read_data.clear();
    file.interrupted = nullptr;
}

// Interrupts go first, so that an interrupted read ends with what it has and is not tried again as
// a blocking one. Only blocking reads are ever deferred, hence the false below.
void FuseServer::service(OpenFile& file)
{
    if (file.interrupted != nullptr)
    {
        finish_interrupted(file);
    }
    if (file.read_request != nullptr && try_read(file, file.read_request, file.read_size, false))
    {
        file.read_request = nullptr;
    }
    if (file.event_request != nullptr && file.adapter->get_frontend().has_event())
    {
        dvb_frontend_event event {};
        // The pop can still fail, with -EOVERFLOW after lost events, and the waiting caller then
        // gets that error.
        int result = file.adapter->get_frontend().pop_event(event);
        if (result < 0)
        {
            fuse_reply_err(file.event_request, -result);
        }
        else
        {
            fuse_reply_ioctl(file.event_request, 0, &event, sizeof event);
        }
        file.event_request = nullptr;
    }
    if (file.poll_handle != nullptr && poll_events(file) != 0)
    {
        // A handle is good for one notification. The kernel then polls again and brings a new one
        // if it still has to wait.
        fuse_lowlevel_notify_poll(file.poll_handle);
        fuse_pollhandle_destroy(file.poll_handle);
        file.poll_handle = nullptr;
    }
}
