#ifndef QUIVA_DVB_TUNING_PROPERTIES_H
#define QUIVA_DVB_TUNING_PROPERTIES_H

#include <cstdint>
#include <linux/dvb/frontend.h>
#include <vector>

#include "dvb/transponder.h"

// The DVBv5 property list that tunes a transponder: DTV_DELIVERY_SYSTEM,
// the system's own parameters and DTV_TUNE last (DTV_CLEAR goes in a call
// of its own before it). frequency is what the tuner is given: the
// intermediate frequency (kHz) for satellite systems, the transponder's
// own otherwise.
std::vector<dtv_property> make_tuning_properties(const Transponder& transponder, uint32_t frequency);

// DTV_BANDWIDTH_HZ for a v3 bandwidth; 0 (the tuner decides) for AUTO.
uint32_t get_bandwidth_hz(fe_bandwidth_t bandwidth);

// A v5 statistic as the 0..65535 figure the v3 reads give: a relative
// value as it is; decibels (0.001 dB) over the range given in dB, clamped.
// False when the driver did not fill it.
bool read_statistic(const dtv_property& property, double low_db, double high_db, int& figure);

#endif
