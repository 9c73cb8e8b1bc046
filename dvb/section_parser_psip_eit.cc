#include "dvb/section_parser.h"

#include <ctime>

#include "dvb/buffer.h"
#include "dvb/section_cursor.h"
#include "dvb/section_layout.h"
#include "dvb/text_decoding.h"

namespace
{

// Seconds from 1 January 1970 to the GPS epoch, 6 January 1980.
const time_t GPS_EPOCH = 315964800;
const unsigned int EVENT_HEADER_LENGTH = 10;

Glib::ustring read_title(const SectionCursor& title)
{
    Glib::ustring result;
    decode_multiple_string(result, title.get_range(0, title.get_remaining()), title.get_remaining());
    return result;
}

} // namespace

// A/65, 6.5: event information table. Titles of every language are joined
// into one text keyed by the empty string.
void SectionParser::parse_psip_eit(const Buffer& buffer, EventInformationSection& section)
{
    SectionCursor events = get_section_body(buffer, 10, "EIT");
    section.service_id = buffer.get_bits(3, 0, 16);
    section.version_number = buffer.get_bits(5, 2, 5);
    const unsigned int num_events_in_section = buffer.get_bits(9, 0, 8);
    for (unsigned int i = 0; i < num_events_in_section && !events.at_end(); i++)
    {
        Event event;
        event.event_id = events.get_bits(0, 2, 14);
        event.start_time = static_cast<time_t>(events.get_bits(2, 0, 32)) + GPS_EPOCH + utc_offset;
        event.duration = events.get_bits(6, 4, 20);
        event.version_number = section.version_number;
        const unsigned int title_length = events.get_bits(9, 0, 8);
        events.advance(EVENT_HEADER_LENGTH, "event header");
        SectionCursor title = events.take(title_length, "title_length");
        if (title_length != 0)
        {
            EventText& text = event.texts[""];
            text.title = read_title(title);
        }
        const unsigned int descriptors_length = events.get_bits(0, 4, 12);
        events.advance(2 + descriptors_length, "descriptors_length");
        section.events.push_back(event);
    }
}
