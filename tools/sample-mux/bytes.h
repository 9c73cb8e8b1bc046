#ifndef QUIVA_SAMPLE_MUX_BYTES_H
#define QUIVA_SAMPLE_MUX_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;
// The complete sections of one table (or one carousel entry), each with its CRC.
using Sections = std::vector<Bytes>;

inline void put_u8(Bytes& out, unsigned value) { out.push_back((uint8_t)value); }
inline void put_u16(Bytes& out, unsigned value)
{
    out.push_back((uint8_t)(value >> 8));
    out.push_back((uint8_t)value);
}
inline void put_u24(Bytes& out, uint32_t value)
{
    put_u8(out, value >> 16);
    put_u16(out, value & 0xFFFF);
}
inline void put_u32(Bytes& out, uint32_t value)
{
    put_u16(out, value >> 16);
    put_u16(out, value & 0xFFFF);
}
inline void put_bytes(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
inline void put_text(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// A descriptor: tag, length, body (the body must be at most 255 bytes).
Bytes make_descriptor(uint8_t tag, const Bytes& body);

#endif
