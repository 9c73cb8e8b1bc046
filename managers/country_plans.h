#ifndef QUIVA_MANAGERS_COUNTRY_PLANS_H
#define QUIVA_MANAGERS_COUNTRY_PLANS_H

#include <linux/dvb/frontend.h>

// The frequency plans of the automatic scan, as data. Every frequency from
// start to end inclusive in steps of step Hz is one transponder.

struct TerrestrialScanRange
{
    const char* country; // the scan range value, e.g. "UK"; null ends the table
    unsigned int start;
    unsigned int end;
    unsigned int step;
    fe_spectral_inversion_t inversion;
    fe_bandwidth_t bandwidth;
    fe_code_rate_t code_rate_HP;
    fe_code_rate_t code_rate_LP;
    fe_modulation_t constellation;
    fe_transmit_mode_t transmission_mode;
    fe_guard_interval_t guard_interval;
    fe_hierarchy_t hierarchy_information;
};

// DVB-T ranges in scan order; a country with several ranges has several
// consecutive entries.
extern const TerrestrialScanRange terrestrial_scan_ranges[];

struct AtscScanRange
{
    unsigned int start; // 0 ends the table
    unsigned int end;
};

// The ATSC ranges, the same whatever the country; 8-VSB in 6 MHz steps.
extern const AtscScanRange atsc_scan_ranges[];
const unsigned int atsc_scan_step = 6000000;

#endif
