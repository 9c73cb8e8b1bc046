#include "dvb/section_cursor.h"

#include <cstring>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/buffer.h"

SectionCursor::SectionCursor(const Buffer& buffer, unsigned int start, unsigned int end)
    : buffer(&buffer), position(start), end(end)
{
    if (start > end || end > static_cast<unsigned int>(buffer.get_length()))
    {
        throw Exception(Glib::ustring::compose(
            _("Range of bytes %1 to %2 lies outside the section of %3 bytes"),
            start, end, buffer.get_length()));
    }
}

void SectionCursor::check(unsigned int byte_offset, unsigned int count, const char* what) const
{
    const uint64_t last = static_cast<uint64_t>(position) + byte_offset + count;
    if (last > end)
    {
        throw Exception(Glib::ustring::compose(
            _("%1 of %2 bytes at byte %3 reaches beyond byte %4"),
            what, count, static_cast<uint64_t>(position) + byte_offset, end));
    }
}

unsigned int SectionCursor::get_bits(unsigned int byte_offset, unsigned int bit_start, unsigned int bit_count) const
{
    const uint64_t bytes = (static_cast<uint64_t>(bit_start) + bit_count + 7) / 8;
    check(byte_offset, static_cast<unsigned int>(bytes), "field");
    return buffer->get_bits(position + byte_offset, bit_start, bit_count);
}

void SectionCursor::copy(unsigned int byte_offset, uint8_t* destination, unsigned int count) const
{
    if (count != 0)
    {
        memcpy(destination, get_range(byte_offset, count), count);
    }
}

const uint8_t* SectionCursor::get_range(unsigned int byte_offset, unsigned int count) const
{
    check(byte_offset, count, "text");
    return buffer->get_range(position + byte_offset, count);
}

void SectionCursor::advance(unsigned int count, const char* what)
{
    check(0, count, what);
    position += count;
}

SectionCursor SectionCursor::take(unsigned int length, const char* what)
{
    check(0, length, what);
    SectionCursor inner(*buffer, position, position + length);
    position += length;
    return inner;
}
