#ifndef QUIVA_MANAGERS_EPG_THREAD_H
#define QUIVA_MANAGERS_EPG_THREAD_H

#include <chrono>
#include <memory>
#include <vector>

#include "dvb/section_parser.h"
#include "streaming/epg_collector.h"

class Channel;
class ChannelManager;
class Configuration;
class Demuxer;
class EventChannel;
class Frontend;

// Demuxers polled together for event information sections, in the order
// added (which is the order of preference when several are ready).
class Demuxers
{
public:
    Demuxers() = default;
    ~Demuxers();
    Demuxers(const Demuxers&) = delete;
    Demuxers& operator=(const Demuxers&) = delete;

    void add(std::unique_ptr<Demuxer> demuxer);
    size_t get_count() const { return demuxers.size(); }
    // Waits up to 2 s for any demuxer and parses one section of the first
    // ready one (PSIP EIT when is_atsc), waiting at most section_timeout_ms
    // for each part of it. False on time-out or poll failure; Exception "No
    // demuxers" when empty.
    bool get_next_eit(SectionParser& parser, EventInformationSection& section, bool is_atsc,
                      int section_timeout_ms);

private:
    std::vector<std::unique_ptr<Demuxer>> demuxers;
};

// Collects the guide of the transponder a frontend is tuned to and files
// each event under the channel with that frequency and service id. Created
// and destroyed by the frontend thread around each tune; ends by itself
// after 2 s without an event section. Tells events GUIDE_UPDATED (with the
// frontend's path) when it filed new events: at most once a second, however
// many sections come, and once more at its end for what came since.
class EpgThread : public EpgCollector
{
public:
    // Files into channels; reads "text_encoding" from configuration at each
    // run; waits at most section_timeout_ms for each part of a section.
    EpgThread(Frontend& frontend, ChannelManager& channels, Configuration& configuration, EventChannel& events,
              int section_timeout_ms);
    ~EpgThread() override;

protected:
    void run() override;

private:
    void set_up_dvb(const Glib::ustring& demux_path, Demuxers& demuxers);
    void set_up_atsc(SectionParser& parser, const Glib::ustring& demux_path, Demuxers& demuxers);
    void collect(SectionParser& parser, Demuxers& demuxers, bool is_atsc);
    // One section: filed, or on a fault the events read before it.
    void collect_section(SectionParser& parser, Demuxers& demuxers, bool is_atsc, unsigned int frequency);
    unsigned int get_service_id(const EventInformationSection& section, bool is_atsc) const;
    void file_section(const EventInformationSection& section, unsigned int frequency, bool is_atsc);
    // Called with the channel manager's lock held.
    void file_events(const EventInformationSection& section, Channel& channel, bool is_atsc);
    // Posts GUIDE_UPDATED for what was filed unless one went out less than
    // a second ago; always with at_end.
    void tell_guide_updated(bool at_end);

    Frontend& frontend;
    ChannelManager& channels;
    Configuration& configuration;
    EventChannel& events;
    const int section_timeout_ms;
    // Events filed since the last GUIDE_UPDATED, and when that went out.
    bool filed_untold;
    std::chrono::steady_clock::time_point last_told;
    SystemTimeTable system_time_table;
    VirtualChannelTable virtual_channel_table;
};

// What makes frontend threads run an EpgThread while tuned.
EpgCollectorFactory make_epg_thread_factory(ChannelManager& channels, Configuration& configuration,
                                            int section_timeout_ms);

#endif
