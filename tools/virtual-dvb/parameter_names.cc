#include "parameter_names.h"

#include <linux/dvb/frontend.h>

namespace
{

struct Name
{
    const char* text;
    int value;
};

#define NAME(x) { #x, x }

const Name inversion_names[] = { NAME(INVERSION_OFF), NAME(INVERSION_ON), NAME(INVERSION_AUTO), { nullptr, 0 } };

const Name code_rate_names[] = {
    NAME(FEC_NONE), NAME(FEC_1_2), NAME(FEC_2_3), NAME(FEC_3_4), NAME(FEC_4_5), NAME(FEC_5_6),
    NAME(FEC_6_7), NAME(FEC_7_8), NAME(FEC_8_9), NAME(FEC_AUTO), NAME(FEC_3_5), NAME(FEC_9_10),
    NAME(FEC_2_5), { nullptr, 0 } };

const Name modulation_names[] = {
    NAME(QPSK), NAME(QAM_16), NAME(QAM_32), NAME(QAM_64), NAME(QAM_128), NAME(QAM_256),
    NAME(QAM_AUTO), NAME(VSB_8), NAME(VSB_16), NAME(PSK_8), NAME(APSK_16), NAME(APSK_32),
    NAME(DQPSK), NAME(QAM_4_NR), { nullptr, 0 } };

const Name transmission_mode_names[] = {
    NAME(TRANSMISSION_MODE_2K), NAME(TRANSMISSION_MODE_8K), NAME(TRANSMISSION_MODE_AUTO),
    NAME(TRANSMISSION_MODE_4K), NAME(TRANSMISSION_MODE_1K), NAME(TRANSMISSION_MODE_16K),
    NAME(TRANSMISSION_MODE_32K), { nullptr, 0 } };

const Name bandwidth_names[] = {
    NAME(BANDWIDTH_8_MHZ), NAME(BANDWIDTH_7_MHZ), NAME(BANDWIDTH_6_MHZ), NAME(BANDWIDTH_AUTO),
    NAME(BANDWIDTH_5_MHZ), NAME(BANDWIDTH_10_MHZ), NAME(BANDWIDTH_1_712_MHZ), { nullptr, 0 } };

const Name guard_interval_names[] = {
    NAME(GUARD_INTERVAL_1_32), NAME(GUARD_INTERVAL_1_16), NAME(GUARD_INTERVAL_1_8),
    NAME(GUARD_INTERVAL_1_4), NAME(GUARD_INTERVAL_AUTO), NAME(GUARD_INTERVAL_1_128),
    NAME(GUARD_INTERVAL_19_128), NAME(GUARD_INTERVAL_19_256), { nullptr, 0 } };

const Name hierarchy_names[] = {
    NAME(HIERARCHY_NONE), NAME(HIERARCHY_1), NAME(HIERARCHY_2), NAME(HIERARCHY_4),
    NAME(HIERARCHY_AUTO), { nullptr, 0 } };

const Name pilot_names[] = { NAME(PILOT_ON), NAME(PILOT_OFF), NAME(PILOT_AUTO), { nullptr, 0 } };

const Name rolloff_names[] = {
    NAME(ROLLOFF_35), NAME(ROLLOFF_20), NAME(ROLLOFF_25), NAME(ROLLOFF_AUTO), { nullptr, 0 } };

const Name delivery_system_names[] = {
    NAME(SYS_DVBT), NAME(SYS_DVBT2), NAME(SYS_DVBC_ANNEX_A), NAME(SYS_DVBC_ANNEX_B), NAME(SYS_DVBS),
    NAME(SYS_DVBS2), NAME(SYS_ATSC), { "DVB-T", SYS_DVBT }, { "DVB-T2", SYS_DVBT2 }, { "DVB-C", SYS_DVBC_ANNEX_A },
    { "DVB-S", SYS_DVBS }, { "DVB-S2", SYS_DVBS2 }, { "ATSC", SYS_ATSC }, { nullptr, 0 } };

#undef NAME

const Name* table_of(ParameterKind kind)
{
    switch (kind)
    {
    case ParameterKind::INVERSION: return inversion_names;
    case ParameterKind::CODE_RATE: return code_rate_names;
    case ParameterKind::MODULATION: return modulation_names;
    case ParameterKind::TRANSMISSION_MODE: return transmission_mode_names;
    case ParameterKind::BANDWIDTH: return bandwidth_names;
    case ParameterKind::GUARD_INTERVAL: return guard_interval_names;
    case ParameterKind::HIERARCHY: return hierarchy_names;
    case ParameterKind::PILOT: return pilot_names;
    case ParameterKind::ROLLOFF: return rolloff_names;
    case ParameterKind::DELIVERY_SYSTEM: return delivery_system_names;
    }
    return inversion_names;
}

}

bool parse_parameter(ParameterKind kind, const std::string& name, int& value)
{
    for (const Name* entry = table_of(kind); entry->text != nullptr; entry++)
    {
        if (name == entry->text)
        {
            value = entry->value;
            return true;
        }
    }
    return false;
}
