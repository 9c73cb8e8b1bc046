#ifndef QUIVA_VIRTUAL_DVB_FRONTEND_PROPERTIES_H
#define QUIVA_VIRTUAL_DVB_FRONTEND_PROPERTIES_H

#include "config.h"
#include "flat_properties.h"

#include <cstdint>
#include <vector>

class FrontendDevice;

// The DVBv5 view of a frontend, as dvb_frontend's property cache: SET
// stores values until DTV_TUNE turns them into the legacy tuning request,
// DTV_VOLTAGE and DTV_TONE act at once; GET answers from what the frontend
// locked on, the satellite frequency as the intermediate one the tuner sees.
class FrontendProperties
{
public:
    FrontendProperties(FrontendDevice& frontend, DeliverySystem type);

    // QUIVA_FE_SET_PROPERTY / QUIVA_FE_GET_PROPERTY; returns 0 or -errno.
    int ioctl(unsigned int command, const quiva_flat_properties& in, quiva_flat_properties& out, bool writable);

private:
    int set(const dtv_property& property);
    int get(dtv_property& property);
    uint32_t value_of(uint32_t command);
    void clear();
    int tune();
    void get_statistics(dtv_property& property);

    // What DTV_* commands set, in their own units.
    struct Cache
    {
        uint32_t delivery_system, frequency, modulation, bandwidth_hz, inversion, symbol_rate, fec_inner;
        uint32_t code_rate_HP, code_rate_LP, guard_interval, transmission_mode, hierarchy, pilot, rolloff;
        uint32_t stream_id, scrambling_sequence_index;
    };

    FrontendDevice& frontend;
    DeliverySystem type;
    std::vector<fe_delivery_system_t> systems;
    Cache cache {};
};

#endif
