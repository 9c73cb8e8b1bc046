// Parses the EIT schedule sections of a week (20 services, one event every
// 30 minutes, short and extended event descriptors) with SectionParser and,
// in the same run, decodes the same sections with libdvbpsi from transport
// stream packets, then prints sections per second for both and the ratio.
// Both sides check the CRC of every section and decode every descriptor.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_4e.h>
}

#include "core/exception.h"
#include "dvb/buffer.h"
#include "dvb/crc32.h"
#include "dvb/section_parser.h"

namespace
{

typedef std::vector<uint8_t> Bytes;
typedef std::chrono::steady_clock Clock;

const unsigned int SERVICES = 20;
const unsigned int DAYS = 7;
const unsigned int EVENTS_PER_DAY = 48;
const uint16_t EIT_PID = 0x12;
const unsigned int MJD_FIRST_DAY = 60300;

Bytes text_bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

void add_descriptors(dvbpsi_eit_event_t* event, unsigned int service, unsigned int number)
{
    const std::string title = "Programme " + std::to_string(number) + " on channel " + std::to_string(service);
    const std::string subtitle = "Episode " + std::to_string(number % 13) + ": a short summary of what happens";
    const std::string description =
        "A longer description of the programme as broadcasters send it in the extended event "
        "descriptor, with the cast, the story and a note on repeats later in the week. Part "
        + std::to_string(number);
    Bytes short_event = {'e', 'n', 'g', static_cast<uint8_t>(title.size())};
    Bytes t = text_bytes(title), s = text_bytes(subtitle), d = text_bytes(description);
    short_event.insert(short_event.end(), t.begin(), t.end());
    short_event.push_back(static_cast<uint8_t>(s.size()));
    short_event.insert(short_event.end(), s.begin(), s.end());
    dvbpsi_eit_event_descriptor_add(event, 0x4D, static_cast<uint8_t>(short_event.size()), short_event.data());
    // Built by hand: libdvbpsi 1.3.3's generator leaves out length_of_items.
    Bytes extended = {0x00, 'e', 'n', 'g', 0, static_cast<uint8_t>(d.size())};
    extended.insert(extended.end(), d.begin(), d.end());
    dvbpsi_eit_event_descriptor_add(event, 0x4E, static_cast<uint8_t>(extended.size()), extended.data());
}

unsigned int bcd(unsigned int value)
{
    return ((value / 10) << 4) | (value % 10);
}

struct Schedule
{
    std::vector<Bytes> sections;
    // The same in carousel order for libdvbpsi, which completes a table only
    // when its last section comes round a second time: that one is repeated.
    std::vector<Bytes> carousel;
};

// One schedule table (0x50: days 0-3, 0x51: days 4-6) per service.
Schedule make_schedule()
{
    Schedule schedule;
    std::vector<Bytes>& sections = schedule.sections;
    dvbpsi_t* handle = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
    for (unsigned int service = 1; service <= SERVICES; service++)
    {
        for (unsigned int table = 0; table < 2; table++)
        {
            dvbpsi_eit_t* eit = dvbpsi_eit_new(0x50 + table, static_cast<uint16_t>(service), 1, true, 1,
                                               0x2114, 0, 0x51);
            for (unsigned int day = table * 4; day < DAYS && day < table * 4 + 4; day++)
            {
                for (unsigned int slot = 0; slot < EVENTS_PER_DAY; slot++)
                {
                    const unsigned int number = day * EVENTS_PER_DAY + slot;
                    const uint64_t start = (static_cast<uint64_t>(MJD_FIRST_DAY + day) << 24)
                        | (bcd(slot / 2) << 16) | (bcd(slot % 2 * 30) << 8);
                    dvbpsi_eit_event_t* event = dvbpsi_eit_event_add(
                        eit, static_cast<uint16_t>(number + 1), start, 0x003000, 1, false, 0);
                    add_descriptors(event, service, number);
                }
            }
            // One segment per table: libdvbpsi delivers a table only when the
            // segment's last section number is right.
            dvbpsi_psi_section_t* generated = dvbpsi_eit_sections_generate(handle, eit, 0x50 + table);
            unsigned int count = 0;
            for (dvbpsi_psi_section_t* s = generated; s != nullptr; s = s->p_next)
            {
                count++;
            }
            dvbpsi_DeletePSISections(generated);
            eit->i_segment_last_section_number = static_cast<uint8_t>(count - 1);
            generated = dvbpsi_eit_sections_generate(handle, eit, 0x50 + table);
            for (dvbpsi_psi_section_t* s = generated; s != nullptr; s = s->p_next)
            {
                sections.emplace_back(s->p_data, s->p_data + s->i_length + 3);
                schedule.carousel.push_back(sections.back());
            }
            schedule.carousel.push_back(sections.back());
            dvbpsi_DeletePSISections(generated);
            dvbpsi_eit_delete(eit);
        }
    }
    dvbpsi_delete(handle);
    return schedule;
}

// Each section starts a packet of its own (pointer_field 0), padded with 0xFF.
std::vector<Bytes> packetize(const std::vector<Bytes>& sections)
{
    std::vector<Bytes> packets;
    unsigned int continuity = 0;
    for (const Bytes& section : sections)
    {
        size_t offset = 0;
        bool first = true;
        while (offset < section.size())
        {
            Bytes packet(188, 0xFF);
            packet[0] = 0x47;
            packet[1] = static_cast<uint8_t>((first ? 0x40 : 0x00) | (EIT_PID >> 8));
            packet[2] = EIT_PID & 0xFF;
            packet[3] = static_cast<uint8_t>(0x10 | (continuity++ & 0x0F));
            size_t position = 4;
            if (first)
            {
                packet[position++] = 0;
            }
            const size_t count = std::min(section.size() - offset, packet.size() - position);
            memcpy(&packet[position], &section[offset], count);
            offset += count;
            first = false;
            packets.push_back(packet);
        }
    }
    return packets;
}

struct DvbpsiCounts
{
    size_t tables = 0;
    size_t events = 0;
};

void on_eit(void* data, dvbpsi_eit_t* eit)
{
    DvbpsiCounts* counts = static_cast<DvbpsiCounts*>(data);
    counts->tables++;
    for (dvbpsi_eit_event_t* event = eit->p_first_event; event != nullptr; event = event->p_next)
    {
        counts->events++;
        for (dvbpsi_descriptor_t* d = event->p_first_descriptor; d != nullptr; d = d->p_next)
        {
            if (d->i_tag == 0x4D)
            {
                dvbpsi_DecodeShortEventDr(d);
            }
            else if (d->i_tag == 0x4E)
            {
                dvbpsi_DecodeExtendedEventDr(d);
            }
        }
    }
    dvbpsi_eit_delete(eit);
}

void debug_message(dvbpsi_t*, const dvbpsi_msg_level_t, const char* message)
{
    fprintf(stderr, "%s\n", message);
}

void on_new_table(dvbpsi_t* handle, uint8_t table_id, uint16_t extension, void* data)
{
    if (table_id >= 0x4E && table_id <= 0x6F)
    {
        dvbpsi_eit_attach(handle, table_id, extension, on_eit, data);
    }
}

// A fresh decoder per pass: libdvbpsi passes over a table it has seen.
DvbpsiCounts run_dvbpsi(std::vector<Bytes>& packets)
{
    DvbpsiCounts counts;
    dvbpsi_t* handle = dvbpsi_new(getenv("DVBPSI_DEBUG") ? debug_message : nullptr, DVBPSI_MSG_DEBUG);
    dvbpsi_AttachDemux(handle, on_new_table, &counts);
    for (Bytes& packet : packets)
    {
        dvbpsi_packet_push(handle, packet.data());
    }
    dvbpsi_DetachDemux(handle);
    dvbpsi_delete(handle);
    return counts;
}

size_t run_parser(const std::vector<Buffer*>& buffers)
{
    SectionParser parser("");
    size_t events = 0;
    for (const Buffer* buffer : buffers)
    {
        if (buffer->crc32() != 0)
        {
            throw Exception("CRC32 check failed");
        }
        EventInformationSection section;
        parser.parse_eit(*buffer, section);
        events += section.events.size();
    }
    return events;
}

template <typename Pass>
double passes_per_second(Pass pass)
{
    const auto start = Clock::now();
    unsigned int passes = 0;
    double elapsed = 0;
    do
    {
        pass();
        passes++;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 2.0);
    return passes / elapsed;
}

} // namespace

int main()
{
    crc32_init();
    const Schedule schedule = make_schedule();
    const std::vector<Bytes>& sections = schedule.sections;
    std::vector<Bytes> packets = packetize(schedule.carousel);
    std::vector<Buffer*> buffers;
    for (const Bytes& section : sections)
    {
        Buffer* buffer = new Buffer;
        buffer->set_length(static_cast<int>(section.size()));
        memcpy(buffer->get_buffer(), section.data(), section.size());
        buffers.push_back(buffer);
    }
    try
    {
        const size_t events = run_parser(buffers);
        const DvbpsiCounts counts = run_dvbpsi(packets);
        printf("schedule: %zu sections, %zu packets, %zu events (libdvbpsi: %zu tables, %zu events)\n",
               sections.size(), packets.size(), events, counts.tables, counts.events);
        const double ours = passes_per_second([&] { run_parser(buffers); }) * sections.size();
        const double theirs = passes_per_second([&] { run_dvbpsi(packets); }) * sections.size();
        printf("SectionParser::parse_eit: %.0f sections/s\n", ours);
        printf("libdvbpsi EIT decoder:    %.0f sections/s\n", theirs);
        printf("ratio (ours / libdvbpsi): %.2f\n", ours / theirs);
    }
    catch (const Exception& e)
    {
        fprintf(stderr, "%s\n", e.what().c_str());
        return 1;
    }
    for (Buffer* buffer : buffers)
    {
        delete buffer;
    }
    return 0;
}
