#ifndef QUIVA_DVB_ISO6937_TABLE_H
#define QUIVA_DVB_ISO6937_TABLE_H

#include <cstddef>
#include <cstdint>

// The ISO/IEC 6937 repertoire as data for decode_iso6937.

// A non-spacing mark (0xC1..0xCF) followed by a letter or a space.
struct Iso6937Combination
{
    uint8_t mark;
    uint8_t base;
    uint16_t code_point;
};

// Sorted by mark, then base.
extern const Iso6937Combination iso6937_combinations[];
extern const size_t iso6937_combination_count;

// Code points of the single bytes 0xA0..0xFF; 0 where the byte is a mark or
// unassigned.
extern const uint16_t iso6937_high_characters[96];

#endif
