#ifndef QUIVA_DVB_LNB_H
#define QUIVA_DVB_LNB_H

#include <cstdint>

// Universal LNB: two local oscillators, the band switched by the 22 kHz
// tone. Frequencies in kHz.
struct LnbSetting
{
    bool high_band;
    uint32_t intermediate_frequency;
};

const uint32_t LNB_HIGH_BAND_START = 11700000;
const uint32_t LNB_LOW_OSCILLATOR = 9750000;
const uint32_t LNB_HIGH_OSCILLATOR = 10600000;

// Band and intermediate frequency for a satellite frequency; the
// intermediate frequency is the absolute difference to the oscillator, so a
// frequency below the low oscillator still gives a positive one.
LnbSetting get_lnb_setting(uint32_t satellite_frequency);

// Last byte of the committed-switch DiSEqC message E0 10 38 X.
uint8_t get_diseqc_switch_byte(int satellite_number, int polarisation, bool high_band);

#endif
