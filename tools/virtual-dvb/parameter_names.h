#ifndef QUIVA_VIRTUAL_DVB_PARAMETER_NAMES_H
#define QUIVA_VIRTUAL_DVB_PARAMETER_NAMES_H

#include <string>

// Kernel header names of the tuning enumerations (INVERSION_AUTO, FEC_2_3,
// QAM_64, BANDWIDTH_8_MHZ, ...) as the configuration writes them.
enum class ParameterKind { INVERSION, CODE_RATE, MODULATION, TRANSMISSION_MODE, BANDWIDTH, GUARD_INTERVAL, HIERARCHY };

// Returns false when the name is not one of the kind's kernel names.
bool parse_parameter(ParameterKind kind, const std::string& name, int& value);

#endif
