#include "dvb/section_parser.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/buffer.h"
#include "dvb/section_cursor.h"
#include "dvb/section_layout.h"
#include "dvb/text_decoding.h"

#include <ctime>

SectionParser::SectionParser(const Glib::ustring& text_encoding) : text_encoding(text_encoding), utc_offset(0)
{
    tzset();
    utc_offset = timezone;
}

unsigned int SectionParser::decode_text(Glib::ustring& target, const SectionCursor& cursor) const
{
    const unsigned int length = cursor.get_byte(0);
    if (length + 1 > cursor.get_remaining())
    {
        throw Exception(Glib::ustring::compose(
            _("Text length %1 at byte %2 reaches beyond byte %3"),
            length, cursor.get_position(), cursor.get_end()));
    }
    return static_cast<unsigned int>(
        decode_dvb_text(target, cursor.get_range(0, length + 1), length + 1, text_encoding));
}

SectionCursor get_section_body(const Buffer& buffer, unsigned int start, const char* table)
{
    const unsigned int length = static_cast<unsigned int>(buffer.get_length());
    if (length < start + 4)
    {
        throw Exception(Glib::ustring::compose(
            _("Section of %1 bytes is too short for a %2"), length, table));
    }
    const unsigned int section_length = buffer.get_bits(1, 4, 12);
    if (section_length + 3 != length)
    {
        throw Exception(Glib::ustring::compose(
            _("%1 section_length %2 does not match the %3 bytes read"), table, section_length, length));
    }
    return SectionCursor(buffer, start, length - 4);
}

unsigned int decode_bcd(unsigned int value, unsigned int digits)
{
    unsigned int result = 0;
    for (unsigned int i = digits; i > 0; i--)
    {
        result = result * 10 + ((value >> (4 * (i - 1))) & 0x0F);
    }
    return result;
}
