#include "dvb/lnb.h"

#include <gtest/gtest.h>

TEST(UniversalLnb, BandAndIntermediateFrequency)
{
    struct Case
    {
        uint32_t frequency;
        bool high_band;
        uint32_t intermediate_frequency;
    };
    const Case cases[] = {
        {11700000, true, 1100000},  // 11.7 GHz is the first high-band frequency
        {11699999, false, 1949999},
        {12750000, true, 2150000},
        {10700000, false, 950000},
        {8600000, false, 1150000},  // below the low oscillator: still positive
        {10600000, false, 850000},
    };
    for (const Case& c : cases)
    {
        const LnbSetting setting = get_lnb_setting(c.frequency);
        EXPECT_EQ(c.high_band, setting.high_band) << c.frequency;
        EXPECT_EQ(c.intermediate_frequency, setting.intermediate_frequency) << c.frequency;
    }
}

TEST(UniversalLnb, CommittedSwitchByteCarriesPositionBandAndPolarisation)
{
    struct Case
    {
        int satellite;
        int polarisation;
        bool high_band;
        uint8_t expected;
    };
    const Case cases[] = {
        {0, 0, false, 0xF2}, // position A, horizontal, low band
        {0, 1, false, 0xF0}, // vertical
        {0, 0, true, 0xF3},  // horizontal, high band
        {0, 1, true, 0xF1},
        {1, 1, false, 0xF4}, // position B
        {3, 0, true, 0xFF},
        {4, 1, false, 0xF0}, // only two position bits: 4 wraps to A
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, get_diseqc_switch_byte(c.satellite, c.polarisation, c.high_band))
            << c.satellite << "/" << c.polarisation << "/" << c.high_band;
    }
}
