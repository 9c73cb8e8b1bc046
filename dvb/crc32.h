#ifndef QUIVA_DVB_CRC32_H
#define QUIVA_DVB_CRC32_H

#include <cstddef>
#include <cstdint>

// CRC-32/MPEG-2 (ISO/IEC 13818-1 CRC_32): polynomial 0x04C11DB7, MSB first,
// initial value 0xFFFFFFFF, no reflection, no final XOR. A received section
// including its own CRC_32 field gives 0.

// Builds the shared table at start-up; the first crc32 call would too.
void crc32_init();
uint32_t crc32(const uint8_t* begin, const uint8_t* end);
uint32_t crc32(const uint8_t* data, size_t length);

#endif
