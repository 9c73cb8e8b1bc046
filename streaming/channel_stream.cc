#include "streaming/channel_stream.h"

#include <glib.h>

#include "dvb/channel.h"
#include "dvb/demuxer.h"

ChannelStream::ChannelStream(ChannelStreamType type, Channel& channel, const Glib::ustring& filename,
                             const Glib::ustring& description)
    : type(type), channel(channel), filename(filename), description(description),
      output(filename, type == CHANNEL_STREAM_TYPE_DISPLAY), last_insert_time(0)
{
    g_debug("Added new channel stream '%s' -> '%s'", channel.name.c_str(), filename.c_str());
}

ChannelStream::~ChannelStream()
{
    g_debug("Destroying channel stream '%s' -> '%s'", channel.name.c_str(), filename.c_str());
    clear_demuxers();
    output.flush();
}

void ChannelStream::add_pes_demuxer(const Glib::ustring& demux_path, int pid, const Glib::ustring& label)
{
    Glib::Threads::RecMutex::Lock guard(lock);
    std::unique_ptr<Demuxer> demuxer(new Demuxer(demux_path));
    g_debug("Setting %s PID filter to %d (0x%X)", label.c_str(), pid, pid);
    demuxer->set_pes_filter(pid, DMX_PES_OTHER);
    demuxers.push_back(std::move(demuxer));
}

void ChannelStream::clear_demuxers()
{
    Glib::Threads::RecMutex::Lock guard(lock);
    g_debug("Removing demuxers");
    while (!demuxers.empty())
    {
        demuxers.pop_back();
        g_debug("Demuxer removed");
    }
}

void ChannelStream::write(const uint8_t* data, size_t length)
{
    if (!output.is_open())
    {
        if (!output.open())
        {
            return;
        }
        // A new file or a new reader of the pipe starts with the tables.
        last_insert_time = 0;
    }
    const time_t now = time(nullptr);
    if (now - last_insert_time > 2)
    {
        last_insert_time = now;
        insert_tables();
    }
    output.write(data, length);
}

void ChannelStream::insert_tables()
{
    uint8_t pat[TS_PACKET_SIZE];
    mpeg_stream.build_pat(pat);
    mpeg_stream.build_pmt(pmt_packets);
    output.write(pat, TS_PACKET_SIZE);
    output.write(pmt_packets.data(), pmt_packets.size());
}

Glib::ustring get_current_event_title(const Channel& channel)
{
    EpgEvent event;
    return channel.epg_events.get_current(event) ? event.get_default_text().title : Glib::ustring();
}
