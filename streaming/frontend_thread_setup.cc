// A frontend thread's set-up of its streams: tuning, reading the PAT and
// PMT, setting the filters, and the EPG thread that runs while it is tuned.
#include "streaming/frontend_thread.h"

#include <algorithm>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "core/configuration.h"
#include "dvb/buffer.h"
#include "dvb/channel.h"
#include "dvb/demuxer.h"
#include "dvb/frontend.h"

namespace {

const int TUNE_TIMEOUT_MS = 2000;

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
        // Removed while it waited, or ended with its lost tuner: nothing to tune for.
        std::lock_guard<std::mutex> guard(streams_mutex);
        if (std::find(streams.begin(), streams.end(), stream) == streams.end() ||
            stream->get_setup() == StreamSetup::FAILED)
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
    if (event.kind != EventKind::DISPLAY_STARTED && event.kind != EventKind::RECORDING_STARTED &&
        !frontend.is_present())
    {
        // Not this stream's fault: it waits with the others for the tuner.
        {
            std::lock_guard<std::mutex> guard(setups_mutex);
            setups.push_front(stream);
        }
        lose_tuner(event.text);
        return true;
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

// The join happens outside the lock: a set-up may ask for the thread
// meanwhile.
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
