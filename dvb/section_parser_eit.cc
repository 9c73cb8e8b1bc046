#include "dvb/section_parser.h"

#include <ctime>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/buffer.h"
#include "dvb/section_cursor.h"
#include "dvb/section_layout.h"

namespace
{

const unsigned int EVENT_HEADER_LENGTH = 12;

// EN 300 468 Annex C, each intermediate truncated toward zero. The month is
// left zero-based from March, so January and February of the next year come
// out as months 12 and 13 and mktime carries them over.
time_t convert_start_time(unsigned int mjd, unsigned int bcd_time)
{
    const int year = static_cast<int>((mjd - 15078.2) / 365.25);
    const int month = static_cast<int>((mjd - 14956.1 - static_cast<int>(year * 365.25)) / 30.6001);
    const int day = static_cast<int>(mjd) - 14956 - static_cast<int>(year * 365.25)
        - static_cast<int>(month * 30.6001);
    struct tm broken_down = {};
    broken_down.tm_year = year;
    broken_down.tm_mon = month - 2;
    broken_down.tm_mday = day;
    broken_down.tm_hour = static_cast<int>(decode_bcd(bcd_time >> 16, 2));
    broken_down.tm_min = static_cast<int>(decode_bcd((bcd_time >> 8) & 0xFF, 2));
    broken_down.tm_sec = static_cast<int>(decode_bcd(bcd_time & 0xFF, 2));
    broken_down.tm_isdst = 0;
    return mktime(&broken_down);
}

unsigned int convert_duration(unsigned int bcd_duration)
{
    return decode_bcd(bcd_duration >> 16, 2) * 3600 + decode_bcd((bcd_duration >> 8) & 0xFF, 2) * 60
        + decode_bcd(bcd_duration & 0xFF, 2);
}

std::string read_language(const SectionCursor& descriptor, unsigned int offset)
{
    uint8_t code[3];
    descriptor.copy(offset, code, 3);
    return std::string(reinterpret_cast<const char*>(code), 3);
}

// EN 300 468, 6.2.37: short event descriptor.
void read_short_event(const SectionParser& parser, SectionCursor descriptor, Event& event)
{
    const std::string language = read_language(descriptor, 2);
    EventText& text = event.texts[language];
    text.language = language;
    descriptor.advance(5, "short event descriptor");
    descriptor.advance(parser.decode_text(text.title, descriptor), "event_name_length");
    parser.decode_text(text.subtitle, descriptor);
}

// EN 300 468, 6.2.15: extended event descriptor. Item descriptions go to the
// title, item texts and the text to the description.
void read_extended_event(const SectionParser& parser, SectionCursor descriptor, Event& event)
{
    EventText& text = event.texts[read_language(descriptor, 3)];
    const unsigned int length_of_items = descriptor.get_byte(6);
    descriptor.advance(7, "extended event descriptor");
    SectionCursor items = descriptor.take(length_of_items, "length_of_items");
    while (!items.at_end())
    {
        items.advance(parser.decode_text(text.title, items), "item_description_length");
        items.advance(parser.decode_text(text.description, items), "item_length");
    }
    parser.decode_text(text.description, descriptor);
}

} // namespace

// EN 300 468, 5.2.4: event information section.
void SectionParser::parse_eit(const Buffer& buffer, EventInformationSection& section)
{
    SectionCursor events = get_section_body(buffer, 14, "EIT");
    section.service_id = buffer.get_bits(3, 0, 16);
    section.version_number = buffer.get_bits(5, 2, 5);
    while (!events.at_end())
    {
        if (events.get_remaining() < EVENT_HEADER_LENGTH
            || events.get_bits(10, 4, 12) > events.get_remaining() - EVENT_HEADER_LENGTH)
        {
            throw Exception(_("ASSERT: offset > end_section_offset"));
        }
        Event event;
        event.event_id = events.get_bits(0, 0, 16);
        const unsigned int mjd = events.get_bits(2, 0, 16);
        const unsigned int start = events.get_bits(4, 0, 24);
        event.duration = convert_duration(events.get_bits(7, 0, 24));
        const unsigned int descriptors_loop_length = events.get_bits(10, 4, 12);
        events.advance(EVENT_HEADER_LENGTH, "event header");
        SectionCursor descriptors = events.take(descriptors_loop_length, "descriptors_loop_length");
        if (mjd == 0 || event.event_id == 0)
        {
            continue;
        }
        event.start_time = convert_start_time(mjd, start);
        event.version_number = section.version_number;
        while (!descriptors.at_end())
        {
            if (descriptors.get_remaining() < 2
                || descriptors.get_byte(1) + 2u > descriptors.get_remaining())
            {
                throw Exception(_("ASSERT: offset > end_descriptor_offset"));
            }
            const unsigned int tag = descriptors.get_byte(0);
            const unsigned int length = descriptors.get_byte(1);
            SectionCursor descriptor = descriptors.take(length + 2, "descriptor_length");
            if (length == 0)
            {
                continue;
            }
            if (tag == 0x4D)
            {
                read_short_event(*this, descriptor, event);
            }
            else if (tag == 0x4E)
            {
                read_extended_event(*this, descriptor, event);
            }
        }
        section.events.push_back(event);
    }
}
