#ifndef QUIVA_DVB_SECTION_LAYOUT_H
#define QUIVA_DVB_SECTION_LAYOUT_H

#include "core/exception.h"
#include "dvb/section_cursor.h"

class Buffer;

// Shared pieces of the table parsers.

// The loop area of a whole section: bytes [start, length - 4), in front of
// the CRC_32. Throws Exception when section_length disagrees with the bytes
// held or the fixed header of table does not fit.
SectionCursor get_section_body(const Buffer& buffer, unsigned int start, const char* table);

// Calls handle(tag, descriptor) for each descriptor in loop, descriptor being
// a cursor over the whole descriptor (tag and length included). A descriptor
// whose header or body reaches beyond the loop throws Exception: with
// beyond_loop as its message when given, else naming the field.
template <typename Handler>
void for_each_descriptor(SectionCursor loop, Handler handle, const char* beyond_loop = nullptr)
{
    while (!loop.at_end())
    {
        if (beyond_loop != nullptr
            && (loop.get_remaining() < 2 || loop.get_byte(1) + 2u > loop.get_remaining()))
        {
            throw Exception(beyond_loop);
        }
        const unsigned int tag = loop.get_byte(0);
        const unsigned int length = loop.get_byte(1);
        SectionCursor descriptor = loop.take(length + 2, "descriptor_length");
        handle(tag, descriptor);
    }
}

// Packed decimal digits, most significant first.
unsigned int decode_bcd(unsigned int value, unsigned int digits);

#endif
