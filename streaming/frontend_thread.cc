#include "streaming/frontend_thread.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "core/configuration.h"
#include "dvb/buffer.h"
#include "dvb/channel.h"
#include "dvb/demuxer.h"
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
const int TUNE_TIMEOUT_MS = 2000;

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
    : Thread("Frontend", true), frontend(frontend), context(context), routes_stale(true), streaming(false),
      tuning_unknown(false),
      lock_watch(frontend, context.events), last_packet{}
{
    g_message("Creating FrontendThread (%s)", frontend.get_path().c_str());
    const Glib::ustring path = frontend.get_adapter().get_path() + "/dvr0";
    g_message("Opening frontend device '%s' for reading ...", path.c_str());
    const int result = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
        uint64_t count = 0;
        // The signal of the last stop must not end the new run at once.
        if (::read(wake.get(), &count, sizeof(count)) == -1 && errno != EAGAIN)
        {
            g_debug("Frontend wake-up not cleared: %s", g_strerror(errno));
        }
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
            if (run_setup())
            {
                gathered = false;
                continue;
            }
            refresh_routes();
            if (!gathered && !wait_for_data())
            {
                continue;
            }
            const int64_t batch_start = g_get_monotonic_time();
            gathered = false;
            if (!stream_batch(buffer, carried))
            {
                continue;
            }
            // Let the next batch gather in the device instead of waking for
            // every few packets.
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
        catch (...)
        {
            // A bad read or write must never end streaming; the next poll retries.
        }
    }
    g_debug("FrontendThread loop exited (%s)", path);
}

bool FrontendThread::stream_batch(std::vector<uint8_t>& buffer, size_t& carried)
{
    std::lock_guard<std::mutex> guard(streams_mutex);
    if (routes_stale.exchange(false))
    {
        build_routes();
    }
    if (!read_available(buffer, carried))
    {
        return false;
    }
    for (const std::shared_ptr<ChannelStream>& stream : streams)
    {
        if (stream->is_ready())
        {
            stream->flush();
        }
    }
    lock_watch.on_data(g_get_monotonic_time());
    return true;
}

void FrontendThread::refresh_routes()
{
    if (routes_stale.exchange(false))
    {
        std::lock_guard<std::mutex> guard(streams_mutex);
        build_routes();
    }
}

bool FrontendThread::run_setup()
{
    std::shared_ptr<ChannelStream> stream;
    {
        std::lock_guard<std::mutex> guard(setups_mutex);
        if (setups.empty())
        {
            return false;
        }
        stream = setups.front();
        setups.pop_front();
    }
    {
        // Removed while it waited: nothing to tune for.
        std::lock_guard<std::mutex> guard(streams_mutex);
        if (std::find(streams.begin(), streams.end(), stream) == streams.end())
        {
            return true;
        }
    }
    const bool display = stream->get_type() == CHANNEL_STREAM_TYPE_DISPLAY;
    CoreEvent event = CoreEvent::make(display ? EventKind::DISPLAY_STARTED : EventKind::RECORDING_STARTED,
                                      stream->get_channel().channel_id, stream->get_filename());
    event.device = frontend.get_path();
    try
    {
        setup_dvb(*stream);
    }
    catch (const Glib::Exception& exception)
    {
        event.kind = display ? EventKind::DISPLAY_FAILED : EventKind::RECORDING_FAILED;
        event.text = exception.what();
    }
    catch (const std::exception& exception)
    {
        event.kind = display ? EventKind::DISPLAY_FAILED : EventKind::RECORDING_FAILED;
        event.text = exception.what();
    }
    catch (...)
    {
        // A stream left setting up would hold its tuner for ever.
        event.kind = display ? EventKind::DISPLAY_FAILED : EventKind::RECORDING_FAILED;
        event.text = _("An unhandled error occurred");
    }
    finish_setup(stream, event);
    return true;
}

void FrontendThread::finish_setup(const std::shared_ptr<ChannelStream>& stream, CoreEvent& event)
{
    const bool failed = event.kind == EventKind::DISPLAY_FAILED || event.kind == EventKind::RECORDING_FAILED;
    if (failed)
    {
        g_message("Failed to set up '%s' (%s): %s", stream->get_channel().name.c_str(), event.device.c_str(),
                  event.text.c_str());
    }
    lock_watch.restart(g_get_monotonic_time());
    std::lock_guard<std::mutex> guard(streams_mutex);
    stream->set_setup(failed ? StreamSetup::FAILED : StreamSetup::READY);
    routes_stale = true;
    // Posted with the state, so whoever sees the one finds the other.
    if (std::find(streams.begin(), streams.end(), stream) != streams.end())
    {
        context.events.post(event);
    }
}

void FrontendThread::on_event(const CoreEvent& event)
{
    if ((event.kind == EventKind::DISPLAY_FAILED || event.kind == EventKind::RECORDING_FAILED) &&
        event.device == frontend.get_path())
    {
        remove_streams([](const ChannelStream& stream) { return stream.get_setup() == StreamSetup::FAILED; });
    }
}

bool FrontendThread::is_setting_up() const
{
    for (const std::shared_ptr<ChannelStream>& stream : streams)
    {
        if (stream->get_setup() == StreamSetup::SETTING_UP)
        {
            return true;
        }
    }
    return false;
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
        lock_watch.on_quiet();
    }
    if (descriptors[0].revents != 0)
    {
        // A request or a stop: the loop looks at both before waiting again.
        uint64_t count_read = 0;
        if (::read(wake.get(), &count_read, sizeof(count_read)) == -1 && errno != EAGAIN)
        {
            g_debug("Frontend wake-up not cleared: %s", g_strerror(errno));
        }
        return false;
    }
    return ready > 0 && descriptors[1].revents != 0;
}

bool FrontendThread::read_available(std::vector<uint8_t>& buffer, size_t& carried)
{
    bool any = false;
    for (int read = 0; read < READS_PER_BATCH; read++)
    {
        const ssize_t count = ::read(fd.get(), buffer.data() + carried, READ_SIZE);
        if (count == -1)
        {
            if (errno == EAGAIN)
            {
                return any;
            }
            if (errno == EINTR)
            {
                continue;
            }
            // An overflow lost data: start again on a packet boundary.
            carried = 0;
            throw SystemException(Glib::ustring::compose(_("Frontend read failed (%1)"), frontend.get_path()));
        }
        any = any || count > 0;
        const size_t length = carried + count;
        const size_t whole = length - length % TS_PACKET_SIZE;
        process_packets(buffer.data(), whole);
        carried = length - whole;
        memmove(buffer.data(), buffer.data() + whole, carried);
        if (static_cast<size_t>(count) < READ_SIZE)
        {
            return any; // the device is empty
        }
    }
    return any;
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
            try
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
            catch (...)
            {
                // One output failing to open must not starve the others.
            }
        }
        if (pids_changed)
        {
            build_routes();
        }
    }
}

Transponder FrontendThread::get_current_transponder() const
{
    return frontend.get_tuned_transponder();
}

void FrontendThread::read_section(const Glib::ustring& demux_path, int pid, int table_id, Buffer& section)
{
    Demuxer demuxer(demux_path);
    demuxer.set_filter(pid, table_id, 0xFF);
    demuxer.read_section(section, context.section_timeout_ms);
}

void FrontendThread::setup_dvb(ChannelStream& stream)
{
    const Glib::ustring demux_path = frontend.get_adapter().get_path() + "/demux0";
    Channel& channel = stream.get_channel();
    stream.clear_demuxers();
    if (tuning_unknown.exchange(false) || channel.transponder != get_current_transponder())
    {
        stop_epg_thread();
        frontend.tune_to(channel.transponder, TUNE_TIMEOUT_MS);
    }
    start_epg_thread();

    MpegStream& mpeg_stream = stream.get_mpeg_stream();
    Buffer pat;
    read_section(demux_path, 0x00, 0x00, pat);
    mpeg_stream.clear();
    const int pmt_pid = mpeg_stream.find_program_map_pid(pat, channel.service_id);
    mpeg_stream.set_pmt_pid(pmt_pid);
    Buffer pmt;
    read_section(demux_path, pmt_pid, 0x02, pmt);
    mpeg_stream.set_pmt(pmt, context.configuration.get_boolean("ignore_teletext"));
    // One filter per PID: a second one (the PCR on the video PID) would only
    // bring every packet twice.
    stream.set_pes_filters(demux_path, pmt_pid);
    g_debug("Finished setting up DVB (%s)", frontend.get_path().c_str());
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

void FrontendThread::start_epg_thread()
{
    std::lock_guard<std::mutex> guard(epg_mutex);
    if (!context.epg_collector || epg_thread)
    {
        return;
    }
    epg_thread = context.epg_collector(frontend, context.events);
    if (epg_thread)
    {
        epg_thread->start();
        g_message("EPG thread started");
    }
}

// The join happens outside the lock: the GUI thread asks for the update
// time meanwhile.
void FrontendThread::stop_epg_thread()
{
    std::unique_ptr<EpgCollector> stopping;
    {
        std::lock_guard<std::mutex> guard(epg_mutex);
        stopping = std::move(epg_thread);
    }
    if (!stopping)
    {
        return;
    }
    g_message("Stopping EPG thread (%s)", frontend.get_path().c_str());
    stopping.reset();
    g_message("EPG thread stopped (%s)", frontend.get_path().c_str());
}
