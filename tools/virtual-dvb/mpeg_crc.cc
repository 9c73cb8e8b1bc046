#include "mpeg_crc.h"

namespace
{

struct Table
{
    uint32_t entries[256];
    Table()
    {
        for (uint32_t i = 0; i < 256; i++)
        {
            uint32_t value = i << 24;
            for (int bit = 0; bit < 8; bit++)
            {
                value = (value & 0x80000000) ? (value << 1) ^ 0x04C11DB7 : value << 1;
            }
            entries[i] = value;
        }
    }
};

const Table table;

}

uint32_t mpeg_crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; i++)
    {
        crc = (crc << 8) ^ table.entries[((crc >> 24) ^ data[i]) & 0xFF];
    }
    return crc;
}
