#include "dvb/delivery_system.h"

#include <algorithm>

namespace {

struct SystemName
{
    fe_delivery_system_t system;
    fe_type_t type;
    const char* text;
};

const SystemName system_names[] = {
    {SYS_DVBS, FE_QPSK, "DVB-S"},
    {SYS_DVBS2, FE_QPSK, "DVB-S2"},
    {SYS_DVBC_ANNEX_A, FE_QAM, "DVB-C"},
    {SYS_DVBT, FE_OFDM, "DVB-T"},
    {SYS_DVBT2, FE_OFDM, "DVB-T2"},
    {SYS_ATSC, FE_ATSC, "ATSC"},
    // North American cable: the v3 ATSC frontends tune it.
    {SYS_DVBC_ANNEX_B, FE_ATSC, "DVB-C annex B"},
};

const SystemName* find_name(fe_delivery_system_t system)
{
    for (const SystemName& name : system_names)
    {
        if (name.system == system)
        {
            return &name;
        }
    }
    return nullptr;
}

}

bool find_frontend_type(fe_delivery_system_t system, fe_type_t& type)
{
    const SystemName* name = find_name(system);
    if (name == nullptr)
    {
        return false;
    }
    type = name->type;
    return true;
}

fe_delivery_system_t get_first_generation_system(fe_type_t type)
{
    switch (type)
    {
    case FE_QPSK:
        return SYS_DVBS;
    case FE_QAM:
        return SYS_DVBC_ANNEX_A;
    case FE_OFDM:
        return SYS_DVBT;
    case FE_ATSC:
        return SYS_ATSC;
    default:
        return SYS_UNDEFINED;
    }
}

bool is_second_generation(fe_delivery_system_t system)
{
    return system == SYS_DVBT2 || system == SYS_DVBS2;
}

const char* get_delivery_system_text(fe_delivery_system_t system)
{
    const SystemName* name = find_name(system);
    return name == nullptr ? "" : name->text;
}

const char* get_capability_text(fe_type_t type, const std::vector<fe_delivery_system_t>& systems)
{
    auto has = [&systems](fe_delivery_system_t system) {
        return std::find(systems.begin(), systems.end(), system) != systems.end();
    };
    switch (type)
    {
    case FE_QPSK:
        return has(SYS_DVBS2) ? "DVB-S/S2" : "DVB-S";
    case FE_QAM:
        return "DVB-C";
    case FE_OFDM:
        return has(SYS_DVBT2) ? "DVB-T/T2" : "DVB-T";
    case FE_ATSC:
        return "ATSC";
    default:
        return "";
    }
}
