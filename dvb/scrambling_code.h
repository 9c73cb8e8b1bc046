#ifndef QUIVA_DVB_SCRAMBLING_CODE_H
#define QUIVA_DVB_SCRAMBLING_CODE_H

#include <cstdint>

// The physical layer scrambling of a DVB-S2 multistream transponder
// (EN 302 307-1, 5.5.4): the kernel's DTV_SCRAMBLING_SEQUENCE_INDEX takes
// the Gold code n, 0 to 262142; channel lists also give it as the "root",
// the initial state of the x sequence that n steps of its register reach
// from 1.
const uint32_t MAX_GOLD_CODE = 262142;

// The Gold code of a root; false for a root no state of the register holds
// (0, or beyond its 18 bits).
bool convert_root_to_gold(uint32_t root, uint32_t& gold);

#endif
