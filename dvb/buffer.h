#ifndef QUIVA_DVB_BUFFER_H
#define QUIVA_DVB_BUFFER_H

#include <cstdint>
#include <vector>

// Bytes of one section with big-endian bit readers. The readers are the only
// way parsers touch section bytes: a read past length throws Exception, so
// no inner length of a broadcast table can lead outside the section.
class Buffer
{
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Same length keeps the contents; any other length discards them.
    void set_length(int n);
    int get_length() const { return static_cast<int>(data.size()); }
    // Null while the length is 0.
    uint8_t* get_buffer() { return data.empty() ? nullptr : data.data(); }
    const uint8_t* get_buffer() const { return data.empty() ? nullptr : data.data(); }

    // Reads bit_count (at most 32) bits, most significant first, bit_start
    // bits after the start of the data or after byte byte_index.
    unsigned int get_bits(unsigned int bit_start, unsigned int bit_count) const;
    unsigned int get_bits(unsigned int byte_index, unsigned int bit_start, unsigned int bit_count) const;

    // Single byte at index, bounds-checked like the bit readers.
    uint8_t operator[](unsigned int index) const;
    // The count bytes from index on, checked like the bit readers, for
    // decoders that take a byte range.
    const uint8_t* get_range(unsigned int index, unsigned int count) const;

    // CRC-32/MPEG-2 over all bytes; 0 for an intact section.
    unsigned int crc32() const;

private:
    std::vector<uint8_t> data;
};

#endif
