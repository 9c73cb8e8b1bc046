/*
 * Turns one DVB event information section into Event records. parse_eit walks the event loop,
 * converts the fixed header of each event and hands its descriptors to the short and extended
 * readers. Both readers write into event.texts, so descriptors with the same language code fill
 * one EventText between them. An event joins the section only after its descriptors have been
 * walked, so one that throws midway leaves no partial record.
 */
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
// MJD of 1 January 1970.
const long MJD_UNIX_EPOCH = 40587;

// EN 300 468 Annex C: the MJD counts days, so the instant is plain day and
// second arithmetic; the offset is libc's timezone (the broadcast time
// scale), not of the event's date as mktime would take it.
time_t convert_start_time(unsigned int mjd, unsigned int bcd_time, long offset)
{
    // The 24 bits hold hours, minutes and seconds as two BCD digits each. Example: mjd 40588, time
    // 0x013000 and offset -3600 give 1 * 86400 + 5400 - 3600 = 88200.
    const time_t seconds = static_cast<time_t>(decode_bcd(bcd_time >> 16, 2)) * 3600
        + decode_bcd((bcd_time >> 8) & 0xFF, 2) * 60 + decode_bcd(bcd_time & 0xFF, 2);
    return (static_cast<time_t>(mjd) - MJD_UNIX_EPOCH) * 86400 + seconds + offset;
}

unsigned int convert_duration(unsigned int bcd_duration)
{
    return decode_bcd(bcd_duration >> 16, 2) * 3600 + decode_bcd((bcd_duration >> 8) & 0xFF, 2) * 60
        + decode_bcd(bcd_duration & 0xFF, 2);
}

// The caller gives the offset because the code follows the 2-byte header at once in a short event
// (2) but comes after one more byte in an extended one (3).
std::string read_language(const SectionCursor& descriptor, unsigned int offset)
{
    return std::string(reinterpret_cast<const char*>(descriptor.get_range(offset, 3)), 3);
}

// EN 300 468, 6.2.37: short event descriptor.
void read_short_event(const SectionParser& parser, SectionCursor descriptor, Event& event)
{
    const std::string language = read_language(descriptor, 2);
    EventText& text = event.texts[language];
    text.language = language;
    // Tag, length and the three language bytes make 5; the cursor then stands on the length byte
    // of the event name, where decode_text expects it.
    descriptor.advance(5, "short event descriptor");
    descriptor.advance(parser.decode_text(text.title, descriptor), "event_name_length");
    parser.decode_text(text.subtitle, descriptor);
}

// EN 300 468, 6.2.15: extended event descriptor. Item descriptions go to the
// title, item texts and the text to the description.
void read_extended_event(const SectionParser& parser, SectionCursor descriptor, Event& event)
{
    // Several extended descriptors of one language append to the same texts in the order they
    // come. The language member is left alone here, so it stays empty unless a short event
    // descriptor sets it.
    EventText& text = event.texts[read_language(descriptor, 3)];
    const unsigned int length_of_items = descriptor.get_byte(6);
    descriptor.advance(7, "extended event descriptor");
    // Splitting the items off leaves descriptor on the length byte of the closing text, and no
    // item can read into that text.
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
    const char* beyond_descriptors = _("ASSERT: offset > end_descriptor_offset");
    while (!events.at_end())
    {
        // The size test must come first: it makes the read at byte 10 possible and keeps the
        // unsigned subtraction from wrapping. With 20 bytes left, a descriptor loop of up to 8
        // bytes passes.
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
        // The cursor already stands behind the whole event here, so skipping one with no date or
        // an id of 0 still moves the loop on.
        if (mjd == 0 || event.event_id == 0)
        {
            continue;
        }
        event.start_time = convert_start_time(mjd, start, utc_offset);
        event.version_number = section.version_number;
        for_each_descriptor(descriptors, [&](unsigned int tag, const SectionCursor& descriptor)
        {
            if (descriptor.get_remaining() == 2)
            {
                return; // empty: nothing to read, whatever the tag
            }
            if (tag == 0x4D)
            {
                read_short_event(*this, descriptor, event);
            }
            else if (tag == 0x4E)
            {
                read_extended_event(*this, descriptor, event);
            }
        }, beyond_descriptors);
        section.events.push_back(std::move(event));
    }
}
