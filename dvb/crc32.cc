#include "dvb/crc32.h"

namespace {

uint32_t crc_table[256];
bool crc_table_ready = false;

}

void crc32_init()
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
        crc_table[i] = a;
    }
    crc_table_ready = true;
}

uint32_t crc32(const uint8_t* begin, const uint8_t* end)
{
    // Tests and tools may not go through the application's start-up.
    if (!crc_table_ready)
    {
        crc32_init();
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t* p = begin; p < end; p++)
    {
        crc = (crc << 8) ^ crc_table[(crc >> 24) ^ *p];
    }
    return crc;
}

uint32_t crc32(const uint8_t* data, size_t length)
{
    return crc32(data, data + length);
}
