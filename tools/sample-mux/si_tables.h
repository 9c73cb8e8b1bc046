#ifndef QUIVA_SAMPLE_MUX_SI_TABLES_H
#define QUIVA_SAMPLE_MUX_SI_TABLES_H

#include <ctime>

#include "tools/sample-mux/bytes.h"
#include "tools/sample-mux/network_plan.h"

// DVB service information of EN 300 468, built with libdvbpsi.

// SDT actual (0x42) or other (0x46) for one transponder of the network. A
// service without a name gets no service descriptor.
Sections make_sdt_sections(const NetworkPlan& network, const TransponderPlan& transponder, bool actual);
// NIT actual (0x40): network name, and per transponder its delivery system
// descriptor and service list.
Sections make_nit_sections(const NetworkPlan& network);
Sections make_tdt_sections(time_t now);
// TOT with a local time offset for Germany (+1 h, +2 h from the next change).
Sections make_tot_sections(time_t now);

#endif
