#include "dvb/crc32.h"

namespace {

// Slicing by eight: entries[k][i] is the CRC of byte i followed by k zero
// bytes, so eight bytes cost eight independent look-ups instead of a chain.
struct CrcTable
{
    uint32_t entries[8][256];

    CrcTable()
    {
        for (uint32_t i = 0; i < 256; i++)
        {
            uint32_t crc = i << 24;
            for (int bit = 0; bit < 8; bit++)
            {
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            }
            entries[0][i] = crc;
        }
        for (int k = 1; k < 8; k++)
        {
            for (uint32_t i = 0; i < 256; i++)
            {
                const uint32_t previous = entries[k - 1][i];
                entries[k][i] = (previous << 8) ^ entries[0][previous >> 24];
            }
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

uint32_t read_word(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16
        | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}

void crc32_init()
{
    get_table();
}

uint32_t crc32(const uint8_t* begin, const uint8_t* end)
{
    const CrcTable& table = get_table();
    const uint32_t (*t)[256] = table.entries;
    uint32_t crc = 0xFFFFFFFFu;
    const uint8_t* p = begin;
    while (end - p >= 8)
    {
        const uint32_t high = crc ^ read_word(p);
        const uint32_t low = read_word(p + 4);
        crc = t[7][high >> 24] ^ t[6][(high >> 16) & 0xFF] ^ t[5][(high >> 8) & 0xFF] ^ t[4][high & 0xFF]
            ^ t[3][low >> 24] ^ t[2][(low >> 16) & 0xFF] ^ t[1][(low >> 8) & 0xFF] ^ t[0][low & 0xFF];
        p += 8;
    }
    for (; p < end; p++)
    {
        crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p];
    }
    return crc;
}

uint32_t crc32(const uint8_t* data, size_t length)
{
    return crc32(data, data + length);
}
