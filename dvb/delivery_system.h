#ifndef QUIVA_DVB_DELIVERY_SYSTEM_H
#define QUIVA_DVB_DELIVERY_SYSTEM_H

#include <linux/dvb/frontend.h>
#include <vector>

// The delivery systems Quiva tunes, in DVB API v5 terms, and the v3
// frontend type (the family) each belongs to.

// The family of a system Quiva tunes; false for any other system.
bool find_frontend_type(fe_delivery_system_t system, fe_type_t& type);
// The first-generation system of a v3 type: what a v3 driver tunes.
// SYS_UNDEFINED for a type beyond the four.
fe_delivery_system_t get_first_generation_system(fe_type_t type);
bool is_second_generation(fe_delivery_system_t system);
// "DVB-T2", "DVB-C", "ATSC", "DVB-C annex B"; "" for a system Quiva does
// not tune.
const char* get_delivery_system_text(fe_delivery_system_t system);
// What a device list shows for a tuner: the family's name and the second
// generations it also tunes ("DVB-T/T2", "DVB-S/S2", "ATSC").
const char* get_capability_text(fe_type_t type, const std::vector<fe_delivery_system_t>& systems);

#endif
