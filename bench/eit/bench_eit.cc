// Parses the EIT schedule sections of a week (20 services, one event every
// 30 minutes, short and extended event descriptors) with SectionParser and,
// in the same run, decodes the same sections with libdvbpsi from transport
// stream packets, then prints sections per second for both and the ratio.
// Both sides check the CRC of every section, decode every descriptor and
// turn every text into UTF-8 (libdvbpsi leaves that to its caller: iconv
// here, one converter per character set kept open). Two guides: English in
// ASCII, and German (the default table), Czech (ISO 8859-2 by the 0x10
// prefix) and Russian (ISO 8859-5 by 0x01) as broadcasters send them.
// Each side is credited with the sections it parsed: libdvbpsi's carousel
// repeats the last section of every table.

#include <chrono>
#include <glib.h>
#include <map>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

// A guide's texts in UTF-8, the table prefix and character set they are sent in.
struct Language
{
    const char* code;
    Bytes prefix;
    const char* codeset;
    const char* title;
    const char* subtitle;
    const char* description;
};

const Language ENGLISH = {"eng", {}, "ISO-8859-15", "Programme %u on channel %u",
    "Episode %u: a short summary of what happens",
    "A longer description of the programme as broadcasters send it in the extended event descriptor, with the "
    "cast, the story and a note on repeats later in the week. Part %u"};
const Language LANGUAGES[] = {
    {"deu", {}, "ISO-8859-15", "Größte Spielfilme %u auf Kanal %u", "Folge %u: eine kurze Übersicht über die Handlung",
     "Eine längere Beschreibung der Sendung, wie Sender sie übertragen: mit Besetzung, Handlung und einem "
     "Hinweis auf Wiederholungen später in der Woche. Fußball, Käse und Grüße. Teil %u"},
    {"ces", {0x10, 0x00, 0x02}, "ISO-8859-2", "Večerní zprávy %u na kanálu %u", "Díl %u: krátké shrnutí děje",
     "Delší popis pořadu, jak jej vysílatelé posílají v rozšířeném deskriptoru, s obsazením, dějem a poznámkou o "
     "reprízách později v týdnu. Příliš žluťoučký kůň úpěl ďábelské ódy. Část %u"},
    {"rus", {0x01}, "ISO-8859-5", "Новости %u на канале %u", "Серия %u: краткое содержание",
     "Более длинное описание передачи, как его передают вещатели в расширенном дескрипторе, с актёрами, сюжетом "
     "и заметкой о повторах позже на неделе. Часть %u"},
};

std::string format(const char* pattern, unsigned int a, unsigned int b = 0)
{
    char text[512];
    snprintf(text, sizeof(text), pattern, a, b);
    return text;
}

Bytes text_bytes(const Language& language, const std::string& utf8)
{
    gchar* converted = g_convert(utf8.c_str(), -1, language.codeset, "UTF-8", nullptr, nullptr, nullptr);
    if (converted == nullptr)
    {
        throw Exception("Cannot convert a sample text to " + std::string(language.codeset));
    }
    Bytes bytes = language.prefix;
    bytes.insert(bytes.end(), converted, converted + strlen(converted));
    g_free(converted);
    return bytes;
}

void add_descriptors(dvbpsi_eit_event_t* event, const Language& language, unsigned int service,
                     unsigned int number)
{
    const Bytes t = text_bytes(language, format(language.title, number, service));
    const Bytes s = text_bytes(language, format(language.subtitle, number % 13));
    const Bytes d = text_bytes(language, format(language.description, number));
    Bytes short_event = {uint8_t(language.code[0]), uint8_t(language.code[1]), uint8_t(language.code[2]),
                         static_cast<uint8_t>(t.size())};
    short_event.insert(short_event.end(), t.begin(), t.end());
    short_event.push_back(static_cast<uint8_t>(s.size()));
    short_event.insert(short_event.end(), s.begin(), s.end());
    dvbpsi_eit_event_descriptor_add(event, 0x4D, static_cast<uint8_t>(short_event.size()), short_event.data());
    // Built by hand: libdvbpsi 1.3.3's generator leaves out length_of_items.
    Bytes extended = {0x00, uint8_t(language.code[0]), uint8_t(language.code[1]), uint8_t(language.code[2]), 0,
                      static_cast<uint8_t>(d.size())};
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

// One schedule table (0x50: days 0-3, 0x51: days 4-6) per service; the
// services take turns in the languages given.
Schedule make_schedule(const std::vector<const Language*>& languages)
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
                    add_descriptors(event, *languages[service % languages.size()], service, number);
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

// What a libdvbpsi client does with a text: pick the character table by
// the prefix (EN 300 468 Annex A) and convert through a converter it keeps.
class TextConverter
{
public:
    ~TextConverter()
    {
        for (auto& entry : converters)
        {
            g_iconv_close(entry.second);
        }
    }

    size_t convert(const uint8_t* text, size_t length)
    {
        std::string codeset = "ISO-8859-15";
        size_t start = 0;
        if (length >= 1 && text[0] >= 0x01 && text[0] <= 0x0B)
        {
            codeset = "ISO-8859-" + std::to_string(text[0] + 4);
            start = 1;
        }
        else if (length >= 3 && text[0] == 0x10)
        {
            codeset = "ISO-8859-" + std::to_string(text[2]);
            start = 3;
        }
        auto found = converters.find(codeset);
        if (found == converters.end())
        {
            found = converters.emplace(codeset, g_iconv_open("UTF-8", codeset.c_str())).first;
        }
        char out[1024];
        gchar* in_pointer = reinterpret_cast<gchar*>(const_cast<uint8_t*>(text + start));
        gsize in_left = length - start;
        gchar* out_pointer = out;
        gsize out_left = sizeof(out);
        g_iconv(found->second, &in_pointer, &in_left, &out_pointer, &out_left);
        return sizeof(out) - out_left;
    }

private:
    std::map<std::string, GIConv> converters;
};

struct DvbpsiCounts
{
    size_t tables = 0;
    size_t events = 0;
    size_t text_bytes = 0;
    TextConverter* converter = nullptr;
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
                const dvbpsi_short_event_dr_t* short_event = dvbpsi_DecodeShortEventDr(d);
                counts->text_bytes += counts->converter->convert(short_event->i_event_name,
                                                                 short_event->i_event_name_length);
                counts->text_bytes += counts->converter->convert(short_event->i_text, short_event->i_text_length);
            }
            else if (d->i_tag == 0x4E)
            {
                const dvbpsi_extended_event_dr_t* extended = dvbpsi_DecodeExtendedEventDr(d);
                for (int i = 0; i < extended->i_entry_count; i++)
                {
                    counts->text_bytes += counts->converter->convert(extended->i_item_description[i],
                                                                     extended->i_item_description_length[i]);
                    counts->text_bytes += counts->converter->convert(extended->i_item[i], extended->i_item_length[i]);
                }
                counts->text_bytes += counts->converter->convert(extended->i_text, extended->i_text_length);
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
DvbpsiCounts run_dvbpsi(std::vector<Bytes>& packets, TextConverter& converter)
{
    DvbpsiCounts counts;
    counts.converter = &converter;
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

// Both sides over one guide: sections per second and the ratio.
int measure(const char* name, const std::vector<const Language*>& languages)
{
    const Schedule schedule = make_schedule(languages);
    const std::vector<Bytes>& sections = schedule.sections;
    std::vector<Bytes> packets = packetize(schedule.carousel);
    std::vector<std::unique_ptr<Buffer>> owned;
    std::vector<Buffer*> buffers;
    for (const Bytes& section : sections)
    {
        owned.push_back(std::make_unique<Buffer>());
        owned.back()->set_length(static_cast<int>(section.size()));
        memcpy(owned.back()->get_buffer(), section.data(), section.size());
        buffers.push_back(owned.back().get());
    }
    TextConverter converter;
    const size_t events = run_parser(buffers);
    const DvbpsiCounts counts = run_dvbpsi(packets, converter);
    printf("%s guide: %zu sections (libdvbpsi: %zu with the carousel's repeats), %zu events "
           "(libdvbpsi: %zu tables, %zu events, %zu bytes of UTF-8)\n", name, sections.size(),
           schedule.carousel.size(), events, counts.tables, counts.events, counts.text_bytes);
    const double ours = passes_per_second([&] { run_parser(buffers); }) * sections.size();
    const double theirs = passes_per_second([&] { run_dvbpsi(packets, converter); }) * schedule.carousel.size();
    printf("  SectionParser::parse_eit: %.0f sections/s\n", ours);
    printf("  libdvbpsi EIT decoder:    %.0f sections/s\n", theirs);
    printf("  ratio (ours / libdvbpsi): %.2f\n", ours / theirs);
    return 0;
}

} // namespace

int main()
{
    crc32_init();
    try
    {
        measure("ASCII", {&ENGLISH});
        measure("German, Czech and Russian", {&LANGUAGES[0], &LANGUAGES[1], &LANGUAGES[2]});
    }
    catch (const Exception& e)
    {
        fprintf(stderr, "%s\n", e.what().c_str());
        return 1;
    }
    return 0;
}
