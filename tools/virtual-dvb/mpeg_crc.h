#ifndef QUIVA_VIRTUAL_DVB_MPEG_CRC_H
#define QUIVA_VIRTUAL_DVB_MPEG_CRC_H

#include <cstddef>
#include <cstdint>

// CRC-32/MPEG-2 over a section; a whole section with its CRC_32 gives 0.
uint32_t mpeg_crc32(const uint8_t* data, size_t length);

#endif
