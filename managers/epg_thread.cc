#include "managers/epg_thread.h"

#include <ctime>
#include <poll.h>
#include <glib.h>

#include "core/common.h"
#include "core/configuration.h"
#include "core/event_channel.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/demuxer.h"
#include "dvb/frontend.h"
#include "managers/channel_manager.h"

namespace {

const int POLL_TIMEOUT_MS = 2000;
const unsigned int PSIP_PID = 0x1FFB;
// Events that ended longer ago than this are not worth keeping.
const time_t EXPIRED_AFTER = 36000;

std::unique_ptr<Demuxer> open_demuxer(const Glib::ustring& path, unsigned int pid, unsigned int table_id,
                                      unsigned int mask)
{
    std::unique_ptr<Demuxer> demuxer(new Demuxer(path));
    demuxer->set_filter(pid, table_id, mask);
    return demuxer;
}

}

Demuxers::~Demuxers()
{
    while (!demuxers.empty())
    {
        demuxers.erase(demuxers.begin());
    }
}

void Demuxers::add(std::unique_ptr<Demuxer> demuxer)
{
    demuxers.push_back(std::move(demuxer));
}

bool Demuxers::get_next_eit(SectionParser& parser, EventInformationSection& section, bool is_atsc,
                            int section_timeout_ms)
{
    if (demuxers.empty())
    {
        throw Exception(_("No demuxers"));
    }
    std::vector<struct pollfd> fds;
    for (const std::unique_ptr<Demuxer>& demuxer : demuxers)
    {
        fds.push_back({demuxer->get_fd(), POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), POLL_TIMEOUT_MS) < 0)
    {
        return false;
    }
    for (size_t i = 0; i < fds.size(); i++)
    {
        if ((fds[i].revents & POLLIN) != 0)
        {
            if (is_atsc)
            {
                parser.parse_psip_eit(*demuxers[i], section, section_timeout_ms);
            }
            else
            {
                parser.parse_eit(*demuxers[i], section, section_timeout_ms);
            }
            return true;
        }
    }
    g_debug("Failed to get an EIT demuxer with events");
    return false;
}

EpgThread::EpgThread(Frontend& frontend, ChannelManager& channels, Configuration& configuration,
                     EventChannel& events, int section_timeout_ms)
    : EpgCollector("EPG Thread", true), frontend(frontend), channels(channels), configuration(configuration),
      events(events), section_timeout_ms(section_timeout_ms), filed_untold(false)
{
}

EpgThread::~EpgThread()
{
    // Before the members that run() uses go away.
    join(true);
}

void EpgThread::set_up_dvb(const Glib::ustring& demux_path, Demuxers& demuxers)
{
    // Mask 0: present/following and schedule, this and other transport streams.
    demuxers.add(open_demuxer(demux_path, 0x12, 0x4E, 0x00));
}

void EpgThread::set_up_atsc(SectionParser& parser, const Glib::ustring& demux_path, Demuxers& demuxers)
{
    parser.parse_stt(*open_demuxer(demux_path, PSIP_PID, 0xCD, 0xFF), system_time_table, section_timeout_ms);
    parser.parse_vct(*open_demuxer(demux_path, PSIP_PID, 0xC8, 0xFE), virtual_channel_table, section_timeout_ms);
    std::vector<MasterGuideTableEntry> entries;
    parser.parse_mgt(*open_demuxer(demux_path, PSIP_PID, 0xC7, 0xFF), entries, section_timeout_ms);
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        // EIT-0 to EIT-127
        if (entry->table_type >= 0x0100 && entry->table_type <= 0x017F)
        {
            demuxers.add(open_demuxer(demux_path, entry->pid, 0xCB, 0x00));
            g_debug("Set up PID 0x%02X for events", entry->pid);
        }
    }
}

void EpgThread::run()
{
    {
        // Closed again when the run ends, however it ends.
        Demuxers demuxers;
        try
        {
            const Glib::ustring demux_path = frontend.get_adapter().get_path() + "/demux0";
            SectionParser parser(configuration.get_string("text_encoding"));
            const bool is_atsc = frontend.get_frontend_type() == FE_ATSC;
            if (is_atsc)
            {
                set_up_atsc(parser, demux_path, demuxers);
            }
            else
            {
                set_up_dvb(demux_path, demuxers);
            }
            collect(parser, demuxers, is_atsc);
        }
        catch (const Glib::Exception& exception)
        {
            g_message("Unrecoverable exception in EPG thread loop: %s", exception.what().c_str());
        }
        catch (...)
        {
            g_message("Unrecoverable exception in EPG thread loop");
        }
    }
    tell_guide_updated(true);
    g_debug("Exiting EPG thread");
}

void EpgThread::collect(SectionParser& parser, Demuxers& demuxers, bool is_atsc)
{
    const unsigned int frequency = frontend.get_frontend_parameters().frequency;
    if (demuxers.get_count() == 0)
    {
        // Nothing could ever arrive; retrying would only spin.
        g_message("No event information tables on this transponder, EPG collection ends");
        return;
    }
    while (!is_terminated())
    {
        try
        {
            collect_section(parser, demuxers, is_atsc, frequency);
        }
        catch (const Glib::Exception& exception)
        {
            g_debug("Exception in EPG thread loop: %s", exception.what().c_str());
        }
    }
}

void EpgThread::collect_section(SectionParser& parser, Demuxers& demuxers, bool is_atsc, unsigned int frequency)
{
    EventInformationSection section;
    try
    {
        if (!demuxers.get_next_eit(parser, section, is_atsc, section_timeout_ms))
        {
            // A silent transponder ends collection until the next tune.
            terminate();
            return;
        }
    }
    catch (const Glib::Exception&)
    {
        // A section damaged part-way still holds the events read before the
        // fault: a broadcaster resending it would otherwise lose them all.
        if (!section.events.empty())
        {
            file_section(section, frequency, is_atsc);
        }
        throw;
    }
    file_section(section, frequency, is_atsc);
    tell_guide_updated(false);
}

// The window redraws its guide on each: a full carousel brings hundreds of
// sections a second.
void EpgThread::tell_guide_updated(bool at_end)
{
    const auto now = std::chrono::steady_clock::now();
    if (!filed_untold || (!at_end && now - last_told < std::chrono::seconds(1)))
    {
        return;
    }
    filed_untold = false;
    last_told = now;
    CoreEvent news = CoreEvent::make(EventKind::GUIDE_UPDATED);
    news.device = frontend.get_path();
    events.post(news);
}

unsigned int EpgThread::get_service_id(const EventInformationSection& section, bool is_atsc) const
{
    if (!is_atsc)
    {
        return section.service_id;
    }
    // ATSC events name their virtual channel's source_id.
    for (const VirtualChannel& channel : virtual_channel_table.channels)
    {
        if (channel.source_id == section.service_id)
        {
            return channel.program_number;
        }
    }
    g_message(_("Unknown source_id %u"), section.service_id);
    return 0;
}

void EpgThread::file_section(const EventInformationSection& section, unsigned int frequency, bool is_atsc)
{
    const unsigned int service_id = get_service_id(section, is_atsc);
    // Under the channel manager's lock: the list may not be replaced while
    // the events go in.
    channels.with_channel(frequency, service_id, [&](Channel& channel) {
        file_events(section, channel, is_atsc);
    });
}

void EpgThread::file_events(const EventInformationSection& section, Channel& channel, bool is_atsc)
{
    for (const Event& event : section.events)
    {
        EpgEvent epg_event;
        epg_event.channel_id = channel.channel_id;
        epg_event.version_number = event.version_number;
        epg_event.event_id = event.event_id;
        epg_event.start_time = event.start_time - (is_atsc ? system_time_table.gps_utc_offset : 0);
        epg_event.duration = event.duration;
        if (epg_event.get_end_time() < get_utc_time() - EXPIRED_AFTER)
        {
            continue;
        }
        for (const auto& entry : event.texts)
        {
            EpgEventText text;
            text.language = entry.first;
            text.title = entry.second.title;
            text.subtitle = entry.second.subtitle == "-" ? Glib::ustring() : entry.second.subtitle;
            text.description = entry.second.description;
            epg_event.texts.push_back(text);
        }
        if (channel.epg_events.add(epg_event))
        {
            filed_untold = true;
        }
    }
}

EpgCollectorFactory make_epg_thread_factory(ChannelManager& channels, Configuration& configuration,
                                            int section_timeout_ms)
{
    return [&channels, &configuration, section_timeout_ms](Frontend& frontend,
                                                           EventChannel& events) -> std::unique_ptr<EpgCollector> {
        return std::unique_ptr<EpgCollector>(
            new EpgThread(frontend, channels, configuration, events, section_timeout_ms));
    };
}
