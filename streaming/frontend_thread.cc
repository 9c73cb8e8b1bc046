#include "streaming/frontend_thread.h"

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <glib.h>
#include <glibmm/convert.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/channel.h"
#include "dvb/frontend.h"

namespace {

// One read takes what a batch of a 19 Mbit/s service leaves in the device;
// more takes a few reads.
const size_t READ_SIZE = 1024 * TS_PACKET_SIZE;
// At most this many reads make one batch, so that outputs are written and a
// stop is seen even when the device never runs dry.
const int READS_PER_BATCH = 8;
// Time between two batches of reads: each wake-up, read and write costs
// about as much as the copying of a batch, so fewer of them matter. The
// dvr device's buffer (1.9 MB by default) holds this much of 190 Mbit/s.
const int BATCH_INTERVAL_MS = 80;

// The outputs' writes must fail with EPIPE and EFBIG instead of raising
// signals, whatever the rest of the process does with them.
void block_write_signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}

FrontendThread::FrontendThread(Frontend& frontend, const StreamingContext& context)
    : Thread("Frontend", true), frontend(frontend), context(context),
      dvr_path(frontend.get_adapter().get_path() + "/dvr0"), routes_stale(true), streaming(false),
      tuning_unknown(false), lock_watch(frontend, context.events), last_packet{}, gone(false), next_look(0),
      retry_ms(0)
{
    g_message("Creating FrontendThread (%s)", frontend.get_path().c_str());
    g_message("Opening frontend device '%s' for reading ...", dvr_path.c_str());
    const int result = ::open(dvr_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (result == -1)
    {
        throw SystemException(_("Failed to open frontend device"));
    }
    fd.reset(result);
    wake.reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.is_open())
    {
        throw SystemException(_("Failed to open frontend device"));
    }
    intended = get_current_transponder();
    // Connected before the stream manager's: a failed stream is gone when it hears of it.
    events_connection = context.events.signal_event().connect(sigc::mem_fun(*this, &FrontendThread::on_event));
    // Posting only queues, so this is safe on the worker.
    signal_failed().connect([this](const Glib::ustring& message) {
        CoreEvent event = CoreEvent::make(EventKind::ERROR, 0, message);
        event.device = this->frontend.get_path();
        this->context.events.post(event);
    });
    g_message("FrontendThread created (%s)", frontend.get_path().c_str());
}

FrontendThread::~FrontendThread()
{
    g_message("Destroying FrontendThread (%s)", frontend.get_path().c_str());
    events_connection.disconnect();
    stop();
    stop_epg_thread();
    g_message("About to close input channel ...");
    fd.reset();
    streams.clear();
    g_message("FrontendThread destroyed (%s)", frontend.get_path().c_str());
}

void FrontendThread::start()
{
    if (is_terminated())
    {
        g_message("Starting frontend thread (%s)", frontend.get_path().c_str());
        // Nothing else tunes while the thread is stopped but a scan, which
        // leaves the tuner where it was.
        intended = get_current_transponder();
        // The signal of the last stop must not end the new run at once.
        clear_wake();
        Thread::start();
    }
}

void FrontendThread::stop()
{
    g_message("Stopping frontend thread (%s)", frontend.get_path().c_str());
    // The flag first: the woken loop must find it set.
    terminate();
    const uint64_t one = 1;
    if (::write(wake.get(), &one, sizeof(one)) == -1)
    {
        g_debug("Frontend wake-up failed: %s", g_strerror(errno));
    }
    join(false);
    g_message("Frontend thread stopped and joined (%s)", frontend.get_path().c_str());
}

void FrontendThread::run()
{
    block_write_signals();
    // get_path() makes a new string: keep it for the whole run.
    const Glib::ustring frontend_path = frontend.get_path();
    const char* path = frontend_path.c_str();
    g_debug("Frontend thread running (%s)", path);
    g_debug("Entering FrontendThread loop (%s)", path);
    lock_watch.restart(g_get_monotonic_time());
    std::vector<uint8_t> buffer(READ_SIZE + TS_PACKET_SIZE);
    // Bytes of a packet that a read split; they lead the next read.
    size_t carried = 0;
    // After a pause the device has gathered data: read without asking poll,
    // which costs a round trip of its own on some devices.
    bool gathered = false;
    while (!is_terminated())
    {
        try
        {
            run_step(buffer, carried, gathered);
        }
        // A fault must never end streaming, nor be retried at once.
        catch (const Glib::Exception& exception)
        {
            back_off(exception.what());
        }
        catch (const std::exception& exception)
        {
            back_off(exception.what());
        }
        catch (...)
        {
            back_off(_("An unhandled error occurred"));
        }
    }
    g_debug("FrontendThread loop exited (%s)", path);
}

void FrontendThread::run_step(std::vector<uint8_t>& buffer, size_t& carried, bool& gathered)
{
    if (gone)
    {
        fail_queued_recordings();
        look_for_tuner();
        return;
    }
    if (run_setup())
    {
        gathered = false;
        return;
    }
    refresh_routes();
    if (!gathered && !wait_for_data())
    {
        return;
    }
    const int64_t batch_start = g_get_monotonic_time();
    gathered = false;
    int error = 0;
    const ReadResult result = stream_batch(buffer, carried, error);
    if (result == ReadResult::FAILED)
    {
        on_read_failure(error);
        return;
    }
    if (result == ReadResult::EMPTY)
    {
        return;
    }
    on_streaming();
    // Let the next batch gather in the device instead of waking for every
    // few packets.
    const int64_t now = g_get_monotonic_time();
    bool starting = false;
    {
        std::lock_guard<std::mutex> guard(streams_mutex);
        starting = has_starting_display(now);
    }
    if (!starting)
    {
        pause(BATCH_INTERVAL_MS - static_cast<int>((now - batch_start) / 1000));
        gathered = true;
    }
}

FrontendThread::ReadResult FrontendThread::stream_batch(std::vector<uint8_t>& buffer, size_t& carried, int& error)
{
    std::lock_guard<std::mutex> guard(streams_mutex);
    if (routes_stale.exchange(false))
    {
        build_routes();
    }
    const ReadResult result = read_available(buffer, carried, error);
    if (result == ReadResult::EMPTY)
    {
        return result;
    }
    // What was read before a failure goes out too.
    for (const std::shared_ptr<ChannelStream>& stream : streams)
    {
        if (stream->is_ready())
        {
            stream->flush();
            if (stream->get_output().get_write_error() != 0)
            {
                end_unwritable(*stream);
            }
        }
    }
    if (result == ReadResult::DATA)
    {
        lock_watch.on_data(g_get_monotonic_time());
    }
    return result;
}

// A recording whose file cannot take more ends here, with what it holds;
// the GUI thread removes it on the news, as it does a failed set-up.
void FrontendThread::end_unwritable(ChannelStream& stream)
{
    const StreamOutput& output = stream.get_output();
    Glib::ustring reason = g_strerror(output.get_write_error());
    // An empty file goes with its stream.
    if (output.get_file_size() > 0)
    {
        char* size = g_format_size(static_cast<guint64>(output.get_file_size()));
        reason = Glib::ustring::compose(_("%1; the %2 recorded until then are kept in '%3'"), reason, size,
                                        Glib::filename_display_name(stream.get_filename()));
        g_free(size);
    }
    CoreEvent event = CoreEvent::make(EventKind::RECORDING_FAILED, stream.get_channel().channel_id, reason);
    event.device = frontend.get_path();
    stream.set_setup(StreamSetup::FAILED);
    routes_stale = true;
    context.events.post(event);
}

void FrontendThread::refresh_routes()
{
    if (routes_stale.exchange(false))
    {
        std::lock_guard<std::mutex> guard(streams_mutex);
        build_routes();
    }
}

bool FrontendThread::wait_for_data()
{
    struct pollfd descriptors[2] = {{wake.get(), POLLIN, 0}, {fd.get(), POLLIN, 0}};
    // Without ready streams no filter feeds the device: wait for a request
    // or the stop alone.
    const nfds_t count = streaming ? 2 : 1;
    const int timeout = streaming ? lock_watch.get_timeout(g_get_monotonic_time()) : -1;
    const int ready = ::poll(descriptors, count, timeout);
    if (ready == -1 && errno != EINTR)
    {
        throw SystemException(_("Frontend poll failed"));
    }
    if (ready == 0)
    {
        // Some devices that go away just fall silent.
        if (!frontend.is_present())
        {
            lose_tuner(g_strerror(errno));
            return false;
        }
        lock_watch.on_quiet();
    }
    if (descriptors[0].revents != 0)
    {
        // A request or a stop: the loop looks at both before waiting again.
        clear_wake();
        return false;
    }
    return ready > 0 && descriptors[1].revents != 0;
}

void FrontendThread::clear_wake()
{
    uint64_t count = 0;
    if (::read(wake.get(), &count, sizeof(count)) == -1 && errno != EAGAIN)
    {
        g_debug("Frontend wake-up not cleared: %s", g_strerror(errno));
    }
}

FrontendThread::ReadResult FrontendThread::read_available(std::vector<uint8_t>& buffer, size_t& carried,
                                                           int& error)
{
    bool any = false;
    for (int read = 0; read < READS_PER_BATCH; read++)
    {
        const ssize_t count = ::read(fd.get(), buffer.data() + carried, READ_SIZE);
        if (count == -1)
        {
            if (errno == EAGAIN)
            {
                return any ? ReadResult::DATA : ReadResult::EMPTY;
            }
            if (errno == EINTR)
            {
                continue;
            }
            error = errno;
            // An overflow lost data: start again on a packet boundary.
            carried = 0;
            return ReadResult::FAILED;
        }
        if (count == 0 && !any)
        {
            // A dvr device says EAGAIN when empty: an end of file is a fault,
            // and a poll that keeps reporting it must not make a busy loop.
            error = ENODATA;
            return ReadResult::FAILED;
        }
        any = any || count > 0;
        const size_t length = carried + count;
        const size_t whole = length - length % TS_PACKET_SIZE;
        process_packets(buffer.data(), whole);
        carried = length - whole;
        memmove(buffer.data(), buffer.data() + whole, carried);
        if (static_cast<size_t>(count) < READ_SIZE)
        {
            break; // the device is empty
        }
    }
    return any ? ReadResult::DATA : ReadResult::EMPTY;
}

void FrontendThread::pause(int timeout_ms)
{
    if (timeout_ms <= 0)
    {
        return;
    }
    struct pollfd descriptor = {wake.get(), POLLIN, 0};
    ::poll(&descriptor, 1, timeout_ms);
}

bool FrontendThread::has_starting_display(int64_t now) const
{
    for (const std::shared_ptr<ChannelStream>& stream : streams)
    {
        if (stream->is_starting(now))
        {
            return true;
        }
    }
    return false;
}

void FrontendThread::build_routes()
{
    routes.assign(0x2000, std::vector<Route>());
    streaming = false;
    for (const std::shared_ptr<ChannelStream>& stream : streams)
    {
        if (!stream->is_ready())
        {
            continue;
        }
        streaming = true;
        for (const ServicePid& entry : stream->get_mpeg_stream().get_pids())
        {
            routes[entry.pid & 0x1FFF].push_back(Route{stream.get(), false});
        }
        const int pmt_pid = stream->get_source_pmt_pid();
        if (pmt_pid >= 0)
        {
            routes[pmt_pid & 0x1FFF].push_back(Route{stream.get(), true});
        }
    }
}

// Two PES filters on one PID (a display and a recording of one service)
// each hand the packet to the dvr device, so it arrives twice in a row; the
// repeat is dropped here.
bool FrontendThread::is_repeat(const uint8_t* packet)
{
    const bool repeat = memcmp(packet, last_packet, TS_PACKET_SIZE) == 0;
    if (!repeat)
    {
        memcpy(last_packet, packet, TS_PACKET_SIZE);
    }
    return repeat;
}

void FrontendThread::process_packets(const uint8_t* data, size_t length)
{
    for (size_t offset = 0; offset + TS_PACKET_SIZE <= length; offset += TS_PACKET_SIZE)
    {
        const uint8_t* packet = data + offset;
        if (is_repeat(packet))
        {
            continue;
        }
        const int pid = ((packet[1] << 8) | packet[2]) & 0x1FFF;
        bool pids_changed = false;
        for (const Route& route : routes[pid])
        {
            if (route.pmt)
            {
                pids_changed = route.stream->take_pmt_packet(packet) || pids_changed;
            }
            else
            {
                route.stream->write(packet, TS_PACKET_SIZE);
            }
        }
        if (pids_changed)
        {
            build_routes();
        }
    }
}

bool FrontendThread::is_recording() const
{
    for (const std::shared_ptr<ChannelStream>& stream : streams)
    {
        if (stream->is_recording())
        {
            return true;
        }
    }
    return false;
}

bool FrontendThread::is_recording(const Channel& channel) const
{
    for (const std::shared_ptr<ChannelStream>& stream : streams)
    {
        if (stream->is_recording() && stream->get_channel() == channel)
        {
            return true;
        }
    }
    return false;
}

bool FrontendThread::has_display_stream() const
{
    for (const std::shared_ptr<ChannelStream>& stream : streams)
    {
        if (stream->get_type() == CHANNEL_STREAM_TYPE_DISPLAY)
        {
            return true;
        }
    }
    return false;
}
