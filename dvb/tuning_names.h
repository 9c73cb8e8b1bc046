#ifndef QUIVA_DVB_TUNING_NAMES_H
#define QUIVA_DVB_TUNING_NAMES_H

#include "core/common.h"

// Text names of tuning parameters in the files Quiva imports, each table
// mapping to the DVB API v3 enumeration value (polarisation: 0 horizontal,
// 1 vertical). Look them up with get_value; matching is exact and
// case-sensitive.

// channels.conf files of the zapping tools: the kernel's enumerator names.
extern const StringTable channels_conf_inversion_table[];
extern const StringTable channels_conf_bandwidth_table[];
extern const StringTable channels_conf_fec_table[];
extern const StringTable channels_conf_modulation_table[];
extern const StringTable channels_conf_transmission_mode_table[];
extern const StringTable channels_conf_guard_interval_table[];
extern const StringTable channels_conf_hierarchy_table[];
extern const StringTable channels_conf_polarisation_table[];
extern const StringTable channels_conf_rolloff_table[];
extern const StringTable channels_conf_pilot_table[];

// Legacy initial tuning files of the scan tools: short forms.
extern const StringTable initial_tuning_file_bandwidth_table[];
extern const StringTable initial_tuning_file_fec_table[];
extern const StringTable initial_tuning_file_modulation_table[];
extern const StringTable initial_tuning_file_transmission_mode_table[];
extern const StringTable initial_tuning_file_guard_interval_table[];
extern const StringTable initial_tuning_file_hierarchy_table[];
extern const StringTable initial_tuning_file_polarisation_table[];
extern const StringTable initial_tuning_file_rolloff_table[];

// DVBv5 key files ("KEY = VALUE" inside "[...]" blocks). Code rates, guard
// intervals, hierarchies and roll-offs use the legacy short forms above.
extern const StringTable dvbv5_bandwidth_table[];
extern const StringTable dvbv5_inversion_table[];
extern const StringTable dvbv5_modulation_table[];
extern const StringTable dvbv5_transmission_mode_table[];
extern const StringTable dvbv5_polarisation_table[];
extern const StringTable dvbv5_pilot_table[];

#endif
