#include "dvb/crc32.h"

namespace {

struct CrcTable
{
    uint32_t entries[256];

    CrcTable()
    {
        for (uint32_t i = 0; i < 256; i++)
        {
            uint32_t a = 0;
            uint32_t b = i << 24;
            for (int bit = 0; bit < 8; bit++)
            {
                a = ((a ^ b) & 0x80000000u) ? (a << 1) ^ 0x04C11DB7u : a << 1;
                b <<= 1;
            }
            entries[i] = a;
        }
    }
};

// Built on first use, which the language makes safe across threads, so
// tests and tools that skip the application's start-up still get it.
const CrcTable& get_table()
{
    static const CrcTable table;
    return table;
}

}

void crc32_init()
{
    get_table();
}

uint32_t crc32(const uint8_t* begin, const uint8_t* end)
{
    const uint32_t* table = get_table().entries;
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t* p = begin; p < end; p++)
    {
        crc = (crc << 8) ^ table[(crc >> 24) ^ *p];
    }
    return crc;
}

uint32_t crc32(const uint8_t* data, size_t length)
{
    return crc32(data, data + length);
}
