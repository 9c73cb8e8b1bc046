#include "streaming/frontend_thread.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "core/options.h"
#include "dvb/buffer.h"
#include "dvb/channel.h"
#include "dvb/demuxer.h"
#include "dvb/frontend.h"

namespace {

const size_t READ_SIZE = 50 * TS_PACKET_SIZE;
const int TUNE_TIMEOUT_MS = 2000;

}

FrontendThread::FrontendThread(Frontend& frontend, int section_timeout_ms)
    : Thread("Frontend", true), frontend(frontend), section_timeout_ms(section_timeout_ms), last_packet{}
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
    g_message("FrontendThread created (%s)", frontend.get_path().c_str());
}

FrontendThread::~FrontendThread()
{
    g_message("Destroying FrontendThread (%s)", frontend.get_path().c_str());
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
        Thread::start();
    }
}

void FrontendThread::stop()
{
    g_message("Stopping frontend thread (%s)", frontend.get_path().c_str());
    join(true);
    g_message("Frontend thread stopped and joined (%s)", frontend.get_path().c_str());
}

void FrontendThread::run()
{
    // get_path() makes a new string: keep it for the whole run.
    const Glib::ustring frontend_path = frontend.get_path();
    const char* path = frontend_path.c_str();
    g_debug("Frontend thread running (%s)", path);
    g_debug("Entering FrontendThread loop (%s)", path);
    std::vector<uint8_t> buffer(READ_SIZE + TS_PACKET_SIZE);
    // Bytes of a packet that a read split; they lead the next read.
    size_t carried = 0;
    while (!is_terminated())
    {
        if (streams.empty())
        {
            // Idle for 100 ms, in slices, so that a stop is not held up.
            for (int slice = 0; slice < 10 && !is_terminated(); slice++)
            {
                usleep(10000);
            }
            continue;
        }
        try
        {
            struct pollfd pfd = {fd.get(), POLLIN, 0};
            const int ready = ::poll(&pfd, 1, 10);
            if (ready == -1 && errno != EINTR)
            {
                throw SystemException(_("Frontend poll failed"));
            }
            if (ready <= 0)
            {
                continue;
            }
            const ssize_t count = ::read(fd.get(), buffer.data() + carried, READ_SIZE);
            if (count == -1)
            {
                if (errno == EAGAIN || errno == EINTR)
                {
                    continue;
                }
                // An overflow lost data: start again on a packet boundary.
                carried = 0;
                throw SystemException(Glib::ustring::compose(_("Frontend read failed (%1)"), frontend.get_path()));
            }
            const size_t length = carried + count;
            const size_t whole = length - length % TS_PACKET_SIZE;
            process_packets(buffer.data(), whole);
            carried = length - whole;
            memmove(buffer.data(), buffer.data() + whole, carried);
        }
        catch (...)
        {
            // A bad read or write must never end streaming; the next poll retries.
        }
    }
    g_debug("FrontendThread loop exited (%s)", path);
}

// Two PES filters on one PID (the PCR on the video PID, or a display and a
// recording of one service) each hand the packet to the dvr device, so it
// arrives twice in a row; the repeat is dropped here.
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
        for (const std::unique_ptr<ChannelStream>& stream : streams)
        {
            if (stream->get_mpeg_stream().contains_pid(pid))
            {
                try
                {
                    stream->write(packet, TS_PACKET_SIZE);
                }
                catch (...)
                {
                    // One output failing to open must not starve the others.
                }
            }
        }
    }
    for (const std::unique_ptr<ChannelStream>& stream : streams)
    {
        stream->flush();
    }
}

Transponder FrontendThread::get_current_transponder() const
{
    Transponder transponder;
    transponder.frontend_type = frontend.get_frontend_type();
    transponder.frontend_parameters = frontend.get_frontend_parameters();
    return transponder;
}

void FrontendThread::read_section(const Glib::ustring& demux_path, int pid, int table_id, Buffer& section)
{
    Demuxer demuxer(demux_path);
    demuxer.set_filter(pid, table_id, 0xFF);
    demuxer.read_section(section, section_timeout_ms);
}

void FrontendThread::setup_dvb(ChannelStream& stream)
{
    const Glib::ustring demux_path = frontend.get_adapter().get_path() + "/demux0";
    Channel& channel = stream.get_channel();
    stream.clear_demuxers();
    if (channel.transponder != get_current_transponder())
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
    mpeg_stream.set_pmt(pmt);

    if (mpeg_stream.get_pcr_pid() != 0x1FFF)
    {
        stream.add_pes_demuxer(demux_path, mpeg_stream.get_pcr_pid(), "PCR");
    }
    for (const VideoStream& video : mpeg_stream.get_video_streams())
    {
        stream.add_pes_demuxer(demux_path, video.pid, "video");
    }
    for (const AudioStream& audio : mpeg_stream.get_audio_streams())
    {
        stream.add_pes_demuxer(demux_path, audio.pid, "audio");
    }
    for (const SubtitleStream& subtitle : mpeg_stream.get_subtitle_streams())
    {
        stream.add_pes_demuxer(demux_path, subtitle.pid, "subtitle");
    }
    for (const TeletextStream& teletext : mpeg_stream.get_teletext_streams())
    {
        stream.add_pes_demuxer(demux_path, teletext.pid, "teletext");
    }
    g_debug("Finished setting up DVB (%s)", frontend.get_path().c_str());
}

bool FrontendThread::is_recording() const
{
    for (const std::unique_ptr<ChannelStream>& stream : streams)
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
    for (const std::unique_ptr<ChannelStream>& stream : streams)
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
    for (const std::unique_ptr<ChannelStream>& stream : streams)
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
    if (disable_epg_thread || epg_thread)
    {
        return;
    }
    epg_thread = create_epg_collector(frontend);
    if (epg_thread)
    {
        epg_thread->start();
        g_message("EPG thread started");
    }
}

void FrontendThread::stop_epg_thread()
{
    if (disable_epg_thread || !epg_thread)
    {
        return;
    }
    g_message("Stopping EPG thread (%s)", frontend.get_path().c_str());
    epg_thread.reset();
    g_message("EPG thread stopped (%s)", frontend.get_path().c_str());
}

int FrontendThread::get_last_epg_update_time() const
{
    return epg_thread ? epg_thread->get_last_update_time() : 0;
}
