#include "streaming/channel_stream.h"

#include <algorithm>
#include <cstdio>
#include <glib.h>

#include "core/exception.h"
#include "dvb/buffer.h"
#include "dvb/channel.h"
#include "dvb/crc32.h"
#include "dvb/demuxer.h"

namespace {

// How long a display counts as starting while its player has not opened
// the pipe yet, and once it has.
const int64_t START_WITHOUT_READER = 5000000;
const int64_t START_WITH_READER = 1000000;

const char* describe_type(ChannelStreamType type)
{
    return type == CHANNEL_STREAM_TYPE_DISPLAY ? "Display" : "Recording";
}

}

ChannelStream::ChannelStream(ChannelStreamType type, Channel& channel, const Glib::ustring& filename,
                             const Glib::ustring& description)
    : type(type), channel(channel), filename(filename), description(description),
      output(filename, type == CHANNEL_STREAM_TYPE_DISPLAY), last_insert_time(0), source_pmt_pid(-1),
      created(g_get_monotonic_time()), setup(StreamSetup::SETTING_UP)
{
    g_debug("Added new channel stream '%s' -> '%s'", channel.name.c_str(), filename.c_str());
}

ChannelStream::~ChannelStream()
{
    g_debug("Destroying channel stream '%s' -> '%s'", channel.name.c_str(), filename.c_str());
    clear_demuxers();
    output.flush();
    g_debug("%s of '%s' ended: %zu continuity errors, %zu packets with transport errors, %zu packets dropped",
            describe_type(type), channel.name.c_str(), health.get_continuity_errors(),
            health.get_transport_errors(), output.get_dropped_packets());
}

void ChannelStream::add_pes_demuxer(int pid, const char* label)
{
    std::unique_ptr<Demuxer> demuxer(new Demuxer(demux_path));
    g_debug("Setting %s PID filter to %d (0x%X)", label, pid, pid);
    demuxer->set_pes_filter(pid, DMX_PES_OTHER);
    demuxers.emplace_back(pid, std::move(demuxer));
}

void ChannelStream::set_pes_filters(const Glib::ustring& demux_path, int source_pmt_pid)
{
    Glib::Threads::RecMutex::Lock guard(lock);
    this->demux_path = demux_path;
    this->source_pmt_pid = source_pmt_pid;
    std::vector<ServicePid> wanted = mpeg_stream.get_pids();
    wanted.push_back(ServicePid{source_pmt_pid, "PMT"});
    auto is_wanted = [&wanted](int pid) {
        return std::any_of(wanted.begin(), wanted.end(), [pid](const ServicePid& entry) { return entry.pid == pid; });
    };
    demuxers.erase(std::remove_if(demuxers.begin(), demuxers.end(),
                                  [&](const std::pair<int, std::unique_ptr<Demuxer>>& entry) {
                                      return !is_wanted(entry.first);
                                  }),
                   demuxers.end());
    for (const ServicePid& entry : wanted)
    {
        const bool open = std::any_of(demuxers.begin(), demuxers.end(),
                                      [&entry](const std::pair<int, std::unique_ptr<Demuxer>>& known) {
                                          return known.first == entry.pid;
                                      });
        if (!open)
        {
            add_pes_demuxer(entry.pid, entry.label);
        }
    }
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

bool ChannelStream::take_pmt_packet(const uint8_t* packet)
{
    const int version = mpeg_stream.get_source_pmt_version();
    pmt_sections.add(packet, [this](const std::vector<uint8_t>& section) { apply_pmt(section); });
    return mpeg_stream.get_source_pmt_version() != version;
}

// Only an intact, current PMT of this service with another version counts.
void ChannelStream::apply_pmt(const std::vector<uint8_t>& section)
{
    if (section.size() < 16 || section[0] != 0x02 || crc32(section.data(), section.size()) != 0)
    {
        return;
    }
    const int program_number = (section[3] << 8) | section[4];
    const int version = (section[5] >> 1) & 0x1F;
    const bool current = (section[5] & 0x01) != 0;
    const int old_version = mpeg_stream.get_source_pmt_version();
    if (program_number != channel.service_id || !current || version == old_version)
    {
        return;
    }
    Buffer pmt;
    pmt.set_length(section.size());
    std::copy(section.begin(), section.end(), pmt.get_buffer());
    try
    {
        mpeg_stream.change_pmt(pmt);
        set_pes_filters(demux_path, source_pmt_pid);
    }
    catch (const Exception& exception)
    {
        g_message("Service %d of '%s' announced PMT version %d that cannot be used: %s", channel.service_id,
                  channel.name.c_str(), version, exception.what().c_str());
        return;
    }
    std::string pids;
    for (const ServicePid& entry : mpeg_stream.get_pids())
    {
        char text[32];
        snprintf(text, sizeof(text), " %s 0x%X", entry.label, entry.pid);
        pids += text;
    }
    g_message("PMT of '%s' changed from version %d to %d: now%s; written as version %d", channel.name.c_str(),
              old_version, version, pids.c_str(), mpeg_stream.get_pmt_version());
    // The new tables go in front of the next packet.
    last_insert_time = 0;
}

bool ChannelStream::is_starting(int64_t now) const
{
    if (type != CHANNEL_STREAM_TYPE_DISPLAY)
    {
        return false;
    }
    if (!output.is_open())
    {
        return now - created < START_WITHOUT_READER;
    }
    return now - output.get_open_time() < START_WITH_READER;
}

void ChannelStream::set_catch_up(std::unique_ptr<BufferCatchUp> copy, const CatchUpStart& start)
{
    catch_up = std::move(copy);
    catch_up_start = start;
    has_catch_up_start = true;
}

void ChannelStream::write(const uint8_t* data, size_t length)
{
    if (catch_up)
    {
        // The buffer has these packets too; they are copied from there.
        lead_with_tables();
        if (!catch_up->finish(output))
        {
            return;
        }
        g_message("Recording of '%s' caught up with live after %lld bytes from the live buffer",
                  channel.name.c_str(), static_cast<long long>(catch_up->get_copied()));
        catch_up.reset();
    }
    if (!output.is_open())
    {
        if (output.open())
        {
            // A new file or a new reader of the pipe starts with the tables.
            last_insert_time = 0;
        }
        else if (!live_buffer)
        {
            return;
        }
        // The live buffer goes on while no player reads the pipe (it plays the buffer).
    }
    const time_t now = time(nullptr);
    if (now - last_insert_time > 2)
    {
        last_insert_time = now;
        insert_tables();
    }
    for (size_t offset = 0; offset + TS_PACKET_SIZE <= length; offset += TS_PACKET_SIZE)
    {
        health.check(data + offset);
    }
    output.write(data, length);
    if (live_buffer)
    {
        live_buffer->write(data, length);
    }
}

void ChannelStream::flush()
{
    if (catch_up)
    {
        lead_with_tables();
        catch_up->copy_slice(output);
    }
    output.flush();
    if (live_buffer)
    {
        live_buffer->flush(g_get_monotonic_time());
    }
}

void ChannelStream::lead_with_tables()
{
    if (catch_up->get_copied() == 0 && last_insert_time == 0)
    {
        // The recording's own tables come first, as at any file's start.
        last_insert_time = time(nullptr);
        insert_tables();
    }
}

void ChannelStream::insert_tables()
{
    uint8_t pat[TS_PACKET_SIZE];
    mpeg_stream.build_pat(pat);
    mpeg_stream.build_pmt(pmt_packets);
    output.write(pat, TS_PACKET_SIZE);
    output.write(pmt_packets.data(), pmt_packets.size());
    if (live_buffer)
    {
        live_buffer->write(pat, TS_PACKET_SIZE);
        live_buffer->write(pmt_packets.data(), pmt_packets.size());
    }
}

Glib::ustring get_current_event_title(const Channel& channel)
{
    EpgEvent event;
    return channel.epg_events.get_current(event) ? event.get_default_text().title : Glib::ustring();
}
