/*
 * Translates a transponder into the property list of the DVB v5 tuning call, and a v5 signal
 * statistic back into a figure from 0 to 65535. The delivery system chooses both the properties
 * sent and the member of the frontend parameter union they are read from. Each list opens with the
 * delivery system and closes with the tune command.
 */
#include "dvb/tuning_properties.h"

#include <algorithm>

namespace {

dtv_property make_property(uint32_t command, uint32_t value)
{
    // Zeroes the reserved fields and the rest of the union, which the next lines leave alone.
    dtv_property property = {};
    property.cmd = command;
    property.u.data = value;
    return property;
}

// Reads the OFDM member of the union, so it suits DVB-T and DVB-T2 only. The constellation is sent
// as DTV_MODULATION.
void add_terrestrial(const Transponder& transponder, std::vector<dtv_property>& properties)
{
    const dvb_ofdm_parameters& ofdm = transponder.frontend_parameters.u.ofdm;
    properties.push_back(make_property(DTV_BANDWIDTH_HZ, get_bandwidth_hz(ofdm.bandwidth)));
    properties.push_back(make_property(DTV_CODE_RATE_HP, ofdm.code_rate_HP));
    properties.push_back(make_property(DTV_CODE_RATE_LP, ofdm.code_rate_LP));
    properties.push_back(make_property(DTV_MODULATION, ofdm.constellation));
    properties.push_back(make_property(DTV_TRANSMISSION_MODE, ofdm.transmission_mode));
    properties.push_back(make_property(DTV_GUARD_INTERVAL, ofdm.guard_interval));
    properties.push_back(make_property(DTV_HIERARCHY, ofdm.hierarchy_information));
}

void add_satellite(const Transponder& transponder, std::vector<dtv_property>& properties)
{
    const dvb_qpsk_parameters& qpsk = transponder.frontend_parameters.u.qpsk;
    properties.push_back(make_property(DTV_SYMBOL_RATE, qpsk.symbol_rate));
    properties.push_back(make_property(DTV_INNER_FEC, qpsk.fec_inner));
}

}

uint32_t get_bandwidth_hz(fe_bandwidth_t bandwidth)
{
    switch (bandwidth)
    {
    case BANDWIDTH_8_MHZ:
        return 8000000;
    case BANDWIDTH_7_MHZ:
        return 7000000;
    case BANDWIDTH_6_MHZ:
        return 6000000;
    case BANDWIDTH_5_MHZ:
        return 5000000;
    case BANDWIDTH_10_MHZ:
        return 10000000;
    case BANDWIDTH_1_712_MHZ:
        return 1712000;
    // BANDWIDTH_AUTO ends here as well: 0 hertz names no fixed width.
    default:
        return 0;
    }
}

// The frequency comes from the caller and is sent as given; the transponder's own frequency is not
// consulted.
std::vector<dtv_property> make_tuning_properties(const Transponder& transponder, uint32_t frequency)
{
    const fe_delivery_system_t system = transponder.get_delivery_system();
    const dvb_frontend_parameters& parameters = transponder.frontend_parameters;
    std::vector<dtv_property> properties = {make_property(DTV_DELIVERY_SYSTEM, system),
                                            make_property(DTV_FREQUENCY, frequency),
                                            make_property(DTV_INVERSION, parameters.inversion)};
    switch (system)
    {
    case SYS_DVBT2:
        add_terrestrial(transponder, properties);
        properties.push_back(make_property(DTV_STREAM_ID, transponder.stream_id));
        break;
    case SYS_DVBT:
        add_terrestrial(transponder, properties);
        break;
    case SYS_DVBS2:
        add_satellite(transponder, properties);
        // The QPSK parameters hold only symbol rate and FEC, so the DVB-S2 extras come from the
        // transponder itself.
        properties.push_back(make_property(DTV_MODULATION, transponder.satellite_modulation));
        properties.push_back(make_property(DTV_ROLLOFF, transponder.rolloff));
        properties.push_back(make_property(DTV_PILOT, transponder.pilot));
        properties.push_back(make_property(DTV_STREAM_ID, transponder.stream_id));
        // Only where it matters: kernels before 4.20 refuse the property.
        if (transponder.scrambling_sequence_index != 0)
        {
            properties.push_back(make_property(DTV_SCRAMBLING_SEQUENCE_INDEX, transponder.scrambling_sequence_index));
        }
        break;
    case SYS_DVBS:
        add_satellite(transponder, properties);
        break;
    case SYS_DVBC_ANNEX_A:
        properties.push_back(make_property(DTV_SYMBOL_RATE, parameters.u.qam.symbol_rate));
        properties.push_back(make_property(DTV_INNER_FEC, parameters.u.qam.fec_inner));
        properties.push_back(make_property(DTV_MODULATION, parameters.u.qam.modulation));
        break;
    default: // SYS_ATSC, SYS_DVBC_ANNEX_B
        properties.push_back(make_property(DTV_MODULATION, parameters.u.vsb.modulation));
        break;
    }
    // Must stay last: the kernel handles the properties in order, and this one starts tuning with
    // the values set before it.
    properties.push_back(make_property(DTV_TUNE, 0));
    return properties;
}

// Returns false and leaves figure untouched when there is no usable value. The decibel bounds must
// differ, as their distance is a divisor.
bool read_statistic(const dtv_property& property, double low_db, double high_db, int& figure)
{
    const dtv_fe_stats& stats = property.u.st;
    if (stats.len == 0 || stats.len > MAX_DTV_STATS)
    {
        return false;
    }
    // Only the first entry is used, which is the overall value; further ones describe single
    // layers.
    const dtv_stats& first = stats.stat[0];
    switch (first.scale)
    {
    case FE_SCALE_RELATIVE:
        // Limited while still 64 bits wide, so a large value cannot wrap in the cast: 70000 gives
        // 65535.
        figure = static_cast<int>(std::min<uint64_t>(first.uvalue, 65535));
        return true;
    case FE_SCALE_DECIBEL:
    {
        // The kernel reports thousandths of a decibel. With bounds 0 and 20, an svalue of 15000 is
        // 15 dB, a share of 0.75 and a figure of 49151. Values outside the bounds give 0 or 65535.
        const double db = first.svalue / 1000.0;
        const double share = std::clamp((db - low_db) / (high_db - low_db), 0.0, 1.0);
        figure = static_cast<int>(share * 65535 + 0.5);
        return true;
    }
    // Counters and statistics marked as not available have no place on this scale.
    default:
        return false;
    }
}
