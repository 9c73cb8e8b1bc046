#include "frontend_properties.h"

#include "frontend_device.h"
#include "transponder.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <linux/dvb/version.h>

namespace
{

std::vector<fe_delivery_system_t> systems_of(DeliverySystem type)
{
    switch (type)
    {
    case DeliverySystem::DVB_T: return { SYS_DVBT };
    case DeliverySystem::DVB_T2: return { SYS_DVBT, SYS_DVBT2 };
    case DeliverySystem::DVB_C: return { SYS_DVBC_ANNEX_A };
    case DeliverySystem::DVB_S: return { SYS_DVBS };
    case DeliverySystem::DVB_S2: return { SYS_DVBS, SYS_DVBS2 };
    // FE_CAN_QAM_64 and 256 beside 8VSB: North American cable too.
    case DeliverySystem::ATSC: return { SYS_ATSC, SYS_DVBC_ANNEX_B };
    default: return { SYS_DTMB };  // a system nobody here decodes
    }
}

const std::pair<fe_bandwidth_t, uint32_t> BANDWIDTHS[] = { { BANDWIDTH_8_MHZ, 8000000 },
    { BANDWIDTH_7_MHZ, 7000000 }, { BANDWIDTH_6_MHZ, 6000000 }, { BANDWIDTH_5_MHZ, 5000000 },
    { BANDWIDTH_10_MHZ, 10000000 }, { BANDWIDTH_1_712_MHZ, 1712000 } };

uint32_t bandwidth_hz(fe_bandwidth_t bandwidth)
{
    for (const auto& entry : BANDWIDTHS)
    {
        if (entry.first == bandwidth)
        {
            return entry.second;
        }
    }
    return 0;
}

fe_bandwidth_t bandwidth_of(uint32_t hz)
{
    for (const auto& entry : BANDWIDTHS)
    {
        if (entry.second == hz)
        {
            return entry.first;
        }
    }
    return BANDWIDTH_AUTO;
}

bool is_terrestrial_system(uint32_t system)
{
    return system == SYS_DVBT || system == SYS_DVBT2;
}

bool is_satellite_system(uint32_t system)
{
    return system == SYS_DVBS || system == SYS_DVBS2;
}

void put_statistic(dtv_property& property, uint8_t scale, uint64_t value)
{
    property.u.st.len = 1;
    property.u.st.stat[0].scale = scale;
    property.u.st.stat[0].uvalue = value;
}

}

FrontendProperties::FrontendProperties(FrontendDevice& device, DeliverySystem system)
    : frontend(device), type(system), systems(systems_of(system))
{
    cache.delivery_system = systems[0];
    clear();
}

// As dvb_frontend_clear_cache: everything back to AUTO, the system stays.
void FrontendProperties::clear()
{
    uint32_t system = cache.delivery_system;
    cache = Cache {};
    cache.delivery_system = system;
    cache.modulation = is_satellite_system(system) ? QPSK : system == SYS_ATSC ? VSB_8 : QAM_AUTO;
    cache.inversion = INVERSION_AUTO;
    cache.fec_inner = FEC_AUTO;
    cache.code_rate_HP = FEC_AUTO;
    cache.code_rate_LP = FEC_AUTO;
    cache.guard_interval = GUARD_INTERVAL_AUTO;
    cache.transmission_mode = TRANSMISSION_MODE_AUTO;
    cache.hierarchy = HIERARCHY_AUTO;
    cache.pilot = PILOT_AUTO;
    cache.rolloff = ROLLOFF_AUTO;
    cache.stream_id = NO_STREAM_ID_FILTER;
    cache.scrambling_sequence_index = 0;
}

int FrontendProperties::ioctl(unsigned int command, const quiva_flat_properties& in, quiva_flat_properties& out,
    bool writable)
{
    if (in.num == 0 || in.num > DTV_IOCTL_MAX_MSGS)
    {
        return -EINVAL;
    }
    if (command == QUIVA_FE_SET_PROPERTY)
    {
        if (!writable)
        {
            return -EPERM;
        }
        for (uint32_t i = 0; i < in.num; i++)
        {
            int result = set(in.props[i]);
            if (result < 0)
            {
                return result;
            }
        }
        return 0;
    }
    out = in;
    for (uint32_t i = 0; i < out.num; i++)
    {
        int result = get(out.props[i]);
        if (result < 0)
        {
            return result;
        }
    }
    return 0;
}

int FrontendProperties::set(const dtv_property& property)
{
    uint32_t value = property.u.data;
    switch (property.cmd)
    {
    case DTV_CLEAR: clear(); return 0;
    case DTV_TUNE: return tune();
    case DTV_DELIVERY_SYSTEM:
        for (fe_delivery_system_t system : systems)
        {
            if (system == value)
            {
                cache.delivery_system = value;
                return 0;
            }
        }
        return -EINVAL;
    case DTV_FREQUENCY: cache.frequency = value; return 0;
    case DTV_MODULATION: cache.modulation = value; return 0;
    case DTV_BANDWIDTH_HZ: cache.bandwidth_hz = value; return 0;
    case DTV_INVERSION: cache.inversion = value; return 0;
    case DTV_SYMBOL_RATE: cache.symbol_rate = value; return 0;
    case DTV_INNER_FEC: cache.fec_inner = value; return 0;
    case DTV_CODE_RATE_HP: cache.code_rate_HP = value; return 0;
    case DTV_CODE_RATE_LP: cache.code_rate_LP = value; return 0;
    case DTV_GUARD_INTERVAL: cache.guard_interval = value; return 0;
    case DTV_TRANSMISSION_MODE: cache.transmission_mode = value; return 0;
    case DTV_HIERARCHY: cache.hierarchy = value; return 0;
    case DTV_PILOT: cache.pilot = value; return 0;
    case DTV_ROLLOFF: cache.rolloff = value; return 0;
    case DTV_STREAM_ID: cache.stream_id = value; return 0;
    case DTV_SCRAMBLING_SEQUENCE_INDEX: cache.scrambling_sequence_index = value; return 0;
    case DTV_VOLTAGE: return frontend.ioctl(FE_SET_VOLTAGE, value, nullptr, nullptr, true);
    case DTV_TONE: return frontend.ioctl(FE_SET_TONE, value, nullptr, nullptr, true);
    default:
        // The kernel takes and ignores the other known commands.
        return property.cmd > DTV_MAX_COMMAND ? -EINVAL : 0;
    }
}

// The cache as the request the frontend matches against.
int FrontendProperties::tune()
{
    TuneRequest tuning;
    dvb_frontend_parameters& request = tuning.legacy;
    tuning.system = cache.delivery_system;
    tuning.stream_id = cache.stream_id;
    tuning.scrambling_sequence_index = cache.scrambling_sequence_index;
    tuning.modulation = cache.modulation;
    tuning.pilot = cache.pilot;
    tuning.rolloff = cache.rolloff;
    request.frequency = cache.frequency;
    request.inversion = fe_spectral_inversion_t(cache.inversion);
    if (is_terrestrial_system(cache.delivery_system))
    {
        request.u.ofdm.bandwidth = bandwidth_of(cache.bandwidth_hz);
        request.u.ofdm.code_rate_HP = fe_code_rate_t(cache.code_rate_HP);
        request.u.ofdm.code_rate_LP = fe_code_rate_t(cache.code_rate_LP);
        request.u.ofdm.constellation = fe_modulation_t(cache.modulation);
        request.u.ofdm.transmission_mode = fe_transmit_mode_t(cache.transmission_mode);
        request.u.ofdm.guard_interval = fe_guard_interval_t(cache.guard_interval);
        request.u.ofdm.hierarchy_information = fe_hierarchy_t(cache.hierarchy);
    }
    else if (cache.delivery_system == SYS_DVBC_ANNEX_A || is_satellite_system(cache.delivery_system))
    {
        // The QAM and QPSK members start alike: symbol rate, then inner FEC.
        request.u.qam.symbol_rate = cache.symbol_rate;
        request.u.qam.fec_inner = fe_code_rate_t(cache.fec_inner);
        request.u.qam.modulation = fe_modulation_t(cache.modulation);
    }
    else
    {
        request.u.vsb.modulation = fe_modulation_t(cache.modulation);
    }
    return frontend.tune(tuning);
}

int FrontendProperties::get(dtv_property& property)
{
    switch (property.cmd)
    {
    case DTV_ENUM_DELSYS:
        property.u.buffer.len = (uint32_t)systems.size();
        for (size_t i = 0; i < systems.size(); i++)
        {
            property.u.buffer.data[i] = (uint8_t)systems[i];
        }
        return 0;
    case DTV_STAT_SIGNAL_STRENGTH:
    case DTV_STAT_CNR:
    case DTV_STAT_ERROR_BLOCK_COUNT:
    case DTV_STAT_PRE_ERROR_BIT_COUNT:
    case DTV_STAT_PRE_TOTAL_BIT_COUNT:
    case DTV_STAT_POST_ERROR_BIT_COUNT:
    case DTV_STAT_POST_TOTAL_BIT_COUNT:
    case DTV_STAT_TOTAL_BLOCK_COUNT:
        get_statistics(property);
        return 0;
    default:
        if (property.cmd > DTV_MAX_COMMAND)
        {
            return -EINVAL;
        }
        property.u.data = value_of(property.cmd);
        return 0;
    }
}

uint32_t FrontendProperties::value_of(uint32_t command)
{
    TuneRequest found = frontend.get_found();
    const dvb_frontend_parameters& now = found.legacy;
    uint32_t system = cache.delivery_system;
    bool terrestrial = is_terrestrial_system(system);
    switch (command)
    {
    case DTV_API_VERSION: return (DVB_API_VERSION << 8) | DVB_API_VERSION_MINOR;
    case DTV_DELIVERY_SYSTEM: return system;
    case DTV_FREQUENCY: return now.frequency;
    case DTV_INVERSION: return now.inversion;
    case DTV_BANDWIDTH_HZ: return terrestrial ? bandwidth_hz(now.u.ofdm.bandwidth) : 0;
    case DTV_MODULATION:
        if (terrestrial)
        {
            return now.u.ofdm.constellation;
        }
        if (is_satellite_system(system))
        {
            return found.modulation;
        }
        return system == SYS_DVBC_ANNEX_A ? now.u.qam.modulation : now.u.vsb.modulation;
    case DTV_SYMBOL_RATE: return terrestrial ? 0 : now.u.qam.symbol_rate;
    case DTV_INNER_FEC: return terrestrial ? (uint32_t)FEC_AUTO : (uint32_t)now.u.qam.fec_inner;
    case DTV_CODE_RATE_HP: return now.u.ofdm.code_rate_HP;
    case DTV_CODE_RATE_LP: return now.u.ofdm.code_rate_LP;
    case DTV_GUARD_INTERVAL: return now.u.ofdm.guard_interval;
    case DTV_TRANSMISSION_MODE: return now.u.ofdm.transmission_mode;
    case DTV_HIERARCHY: return now.u.ofdm.hierarchy_information;
    case DTV_VOLTAGE: return frontend.get_voltage();
    case DTV_TONE: return frontend.get_tone();
    case DTV_PILOT: return found.pilot;
    case DTV_ROLLOFF: return found.rolloff;
    case DTV_STREAM_ID: return found.stream_id;
    case DTV_SCRAMBLING_SEQUENCE_INDEX: return found.scrambling_sequence_index;
    default: return 0;
    }
}

// Strength and quality in decibels where the multiplex says so (as drivers
// that measure them), else on the relative scale of the legacy reads; the
// uncorrected blocks count. Bit counts are not kept.
void FrontendProperties::get_statistics(dtv_property& property)
{
    memset(&property.u.st, 0, sizeof property.u.st);
    const Transponder* heard = frontend.get_heard();
    bool decibels = heard != nullptr && heard->config.has_decibels;
    uint16_t level = 0;
    uint32_t blocks = 0;
    switch (property.cmd)
    {
    case DTV_STAT_SIGNAL_STRENGTH:
        frontend.ioctl(FE_READ_SIGNAL_STRENGTH, 0, nullptr, &level, true);
        put_statistic(property, decibels ? FE_SCALE_DECIBEL : FE_SCALE_RELATIVE,
            decibels ? (uint64_t)heard->config.signal_mdbm : level);
        break;
    case DTV_STAT_CNR:
        frontend.ioctl(FE_READ_SNR, 0, nullptr, &level, true);
        put_statistic(property, decibels ? FE_SCALE_DECIBEL : FE_SCALE_RELATIVE,
            decibels ? (uint64_t)heard->config.cnr_mdb : level);
        break;
    case DTV_STAT_ERROR_BLOCK_COUNT:
        frontend.ioctl(FE_READ_UNCORRECTED_BLOCKS, 0, nullptr, &blocks, true);
        put_statistic(property, FE_SCALE_COUNTER, blocks);
        break;
    default:
        put_statistic(property, FE_SCALE_NOT_AVAILABLE, 0);
        break;
    }
}
