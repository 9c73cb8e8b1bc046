#ifndef QUIVA_VIRTUAL_DVB_PARAMETER_NAMES_H
#define QUIVA_VIRTUAL_DVB_PARAMETER_NAMES_H

#include <string>

// Kernel header names of the tuning enumerations (INVERSION_AUTO, FEC_2_3,
// QAM_64, BANDWIDTH_8_MHZ, SYS_DVBT2, ...) as the configuration writes them;
// delivery systems also by their usual names (DVB-T2, DVB-S2, ...).
enum class ParameterKind
{
    INVERSION, CODE_RATE, MODULATION, TRANSMISSION_MODE, BANDWIDTH, GUARD_INTERVAL, HIERARCHY, PILOT, ROLLOFF,
    DELIVERY_SYSTEM
};

// Returns false when the name is not one of the kind's kernel names.
bool parse_parameter(ParameterKind kind, const std::string& name, int& value);

#endif
