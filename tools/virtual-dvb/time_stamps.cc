#include "time_stamps.h"

#include "stream_file.h"

namespace
{

const int64_t BASE_RANGE = int64_t(1) << 33;  // PCR base, PTS and DTS count modulo 2^33

void shift_pcr(uint8_t* p, int64_t ticks)
{
    int64_t base = ((int64_t)p[0] << 25) | (p[1] << 17) | (p[2] << 9) | (p[3] << 1) | (p[4] >> 7);
    int64_t pcr = base * 300 + (((p[4] & 1) << 8) | p[5]) + ticks;
    base = (pcr / 300) % BASE_RANGE;
    int extension = (int)(pcr % 300);
    p[0] = (uint8_t)(base >> 25);
    p[1] = (uint8_t)(base >> 17);
    p[2] = (uint8_t)(base >> 9);
    p[3] = (uint8_t)(base >> 1);
    p[4] = (uint8_t)(((base & 1) << 7) | 0x7E | (extension >> 8));
    p[5] = (uint8_t)extension;
}

// The five bytes of a PTS or DTS: prefix nibble, then 3 + 15 + 15 bits
// each followed by a marker bit.
void shift_stamp(uint8_t* p, int64_t shift)
{
    int64_t value = ((int64_t)(p[0] & 0x0E) << 29) | (p[1] << 22) | ((p[2] & 0xFE) << 14) | (p[3] << 7) | (p[4] >> 1);
    value = (value + shift) % BASE_RANGE;
    p[0] = (uint8_t)((p[0] & 0xF0) | ((value >> 29) & 0x0E) | 1);
    p[1] = (uint8_t)(value >> 22);
    p[2] = (uint8_t)(((value >> 14) & 0xFE) | 1);
    p[3] = (uint8_t)(value >> 7);
    p[4] = (uint8_t)(((value << 1) & 0xFE) | 1);
}

// Streams whose PES header has no optional part (ISO/IEC 13818-1 table 2-22).
bool has_optional_header(uint8_t stream_id)
{
    return stream_id != 0xBC && stream_id != 0xBE && stream_id != 0xBF && stream_id != 0xF0 && stream_id != 0xF1
        && stream_id != 0xF2 && stream_id != 0xF8 && stream_id != 0xFF;
}

}

void shift_time_stamps(uint8_t* packet, int64_t ticks)
{
    size_t payload = 4;
    if (packet[3] & 0x20)
    {
        uint8_t length = packet[4];
        if (length >= 7 && (packet[5] & 0x10))
        {
            shift_pcr(packet + 6, ticks);
        }
        payload = 5 + (size_t)length;
    }
    const uint8_t* end = packet + TS_PACKET_SIZE;
    uint8_t* pes = packet + payload;
    // Section PIDs start with a pointer field, never with 00 00 01 and the
    // '10' marker of a PES header.
    if (!(packet[1] & 0x40) || !(packet[3] & 0x10) || pes + 19 > end || pes[0] != 0 || pes[1] != 0 || pes[2] != 1
        || !has_optional_header(pes[3]) || (pes[6] & 0xC0) != 0x80)
    {
        return;
    }
    int64_t shift = ticks / 300;
    uint8_t flags = pes[7] >> 6;
    if (flags & 2)
    {
        shift_stamp(pes + 9, shift);
    }
    if (flags == 3)
    {
        shift_stamp(pes + 14, shift);
    }
}
