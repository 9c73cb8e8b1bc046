#include "dvb/lnb.h"

LnbSetting get_lnb_setting(uint32_t satellite_frequency)
{
    LnbSetting setting;
    setting.high_band = satellite_frequency >= LNB_HIGH_BAND_START;
    const uint32_t oscillator = setting.high_band ? LNB_HIGH_OSCILLATOR : LNB_LOW_OSCILLATOR;
    setting.intermediate_frequency = satellite_frequency > oscillator ? satellite_frequency - oscillator
                                                                      : oscillator - satellite_frequency;
    return setting;
}

uint8_t get_diseqc_switch_byte(int satellite_number, int polarisation, bool high_band)
{
    uint8_t value = 0xF0 | ((satellite_number * 4) & 0x0C);
    if (high_band)
    {
        value |= 1;
    }
    if (polarisation == 0)
    {
        value |= 2;
    }
    return value;
}
