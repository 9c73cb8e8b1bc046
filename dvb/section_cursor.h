#ifndef QUIVA_DVB_SECTION_CURSOR_H
#define QUIVA_DVB_SECTION_CURSOR_H

#include <cstdint>
#include <glibmm/ustring.h>

class Buffer;

// A read position within a sub-range [position, end) of a section. Inner
// lengths of a table (loop lengths, descriptor lengths, counts) only ever
// narrow the range: take() and advance() refuse to pass the end with an
// Exception naming the field. Every byte still comes from Buffer's
// bounds-checked readers.
class SectionCursor
{
public:
    // Throws Exception when end lies before start or beyond the buffer.
    SectionCursor(const Buffer& buffer, unsigned int start, unsigned int end);

    unsigned int get_position() const { return position; }
    unsigned int get_end() const { return end; }
    unsigned int get_remaining() const { return end - position; }
    bool at_end() const { return position >= end; }
    const Buffer& get_buffer() const { return *buffer; }

    // Bits counted from the current position; the bytes they touch must lie
    // inside the range.
    unsigned int get_bits(unsigned int byte_offset, unsigned int bit_start, unsigned int bit_count) const;
    uint8_t get_byte(unsigned int byte_offset) const { return static_cast<uint8_t>(get_bits(byte_offset, 0, 8)); }
    // count bytes from position + byte_offset into destination.
    void copy(unsigned int byte_offset, uint8_t* destination, unsigned int count) const;
    // The same bytes in place, for decoders that take a byte range.
    const uint8_t* get_range(unsigned int byte_offset, unsigned int count) const;

    // Moves on by count bytes; what names the field that gave the count.
    void advance(unsigned int count, const char* what);
    // The next length bytes as a cursor of their own; this one moves past them.
    SectionCursor take(unsigned int length, const char* what);

private:
    void check(unsigned int byte_offset, unsigned int count, const char* what) const;

    const Buffer* buffer;
    unsigned int position;
    unsigned int end;
};

#endif
