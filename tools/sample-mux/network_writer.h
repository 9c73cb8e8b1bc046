#ifndef QUIVA_SAMPLE_MUX_NETWORK_WRITER_H
#define QUIVA_SAMPLE_MUX_NETWORK_WRITER_H

#include <ctime>
#include <string>

#include "tools/sample-mux/multiplexer.h"
#include "tools/sample-mux/network_plan.h"

struct GeneratorOptions
{
    std::string output;  // folder; one sub-folder per network
    time_t base_time = 0;
    double seconds = 8;  // stream length; the adapter loops it
};

// Writes <output>/<network>/: one .ts per transponder, "initial-tuning",
// "channels.conf" and "virtual-dvb.conf". Throws std::runtime_error.
void write_network(const NetworkPlan& network, const GeneratorOptions& options);

// The table carousels of one transponder, at the repetition rates of
// TS 101 211 (DVB) or A/65 (ATSC); exposed for the stream checks.
void add_tables(Multiplexer& mux, const NetworkPlan& network, const TransponderPlan& transponder,
    const GeneratorOptions& options);

#endif
