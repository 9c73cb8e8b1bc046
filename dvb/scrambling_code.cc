#include "dvb/scrambling_code.h"

bool convert_root_to_gold(uint32_t root, uint32_t& gold)
{
    // x(i+18) = x(i+7) + x(i) modulo 2, x(0) in bit 0.
    uint32_t x = 1;
    for (uint32_t n = 0; n <= MAX_GOLD_CODE; n++)
    {
        if (x == root)
        {
            gold = n;
            return true;
        }
        x = (((x ^ (x >> 7)) & 1) << 17) | (x >> 1);
    }
    return false;
}
