#ifndef QUIVA_SAMPLE_MUX_DELIVERY_DESCRIPTOR_H
#define QUIVA_SAMPLE_MUX_DELIVERY_DESCRIPTOR_H

#include "tools/sample-mux/bytes.h"
#include "tools/sample-mux/network_plan.h"

// The delivery system descriptor of EN 300 468 6.2.13 for a transponder:
// terrestrial (0x5A), T2 (extension 0x7F/0x04), cable (0x44) or satellite
// (0x43); a DVB-S2 transponder of several input streams gets the S2
// satellite delivery system descriptor (0x79) before its 0x43 (the bytes of
// one descriptor after the other).
Bytes make_delivery_descriptor(const NetworkPlan& network, const TransponderPlan& transponder);

#endif
