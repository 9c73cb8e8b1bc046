#include "tools/sample-mux/delivery_descriptor.h"

#include <linux/dvb/frontend.h>
#include <stdexcept>

#include "tools/sample-mux/dvbpsi_sections.h"

namespace
{

// Broadcast code of a kernel value, by position in the list; 'fallback' when absent.
int code_of(int value, std::initializer_list<int> kernel_values, int fallback)
{
    int code = 0;
    for (int v : kernel_values)
    {
        if (v == value)
            return code;
        code++;
    }
    return fallback;
}

int fec_inner_code(int fec)
{
    switch (fec)
    {
    case FEC_1_2: return 1;
    case FEC_2_3: return 2;
    case FEC_3_4: return 3;
    case FEC_5_6: return 4;
    case FEC_7_8: return 5;
    case FEC_8_9: return 6;
    case FEC_4_5: return 8;
    case FEC_NONE: return 0xF;  // no convolutional coding
    default: return 0;
    }
}

Bytes terrestrial(const TransponderPlan& t)
{
    Bytes body;
    put_u32(body, t.frequency / 10);
    int bandwidth = code_of(t.bandwidth, {BANDWIDTH_8_MHZ, BANDWIDTH_7_MHZ, BANDWIDTH_6_MHZ}, 7);
    put_u8(body, bandwidth << 5 | 1 << 4 | 1 << 3 | 1 << 2 | 0x3);  // high priority, no time slicing, no MPE-FEC
    int constellation = code_of(t.constellation, {QPSK, QAM_16, QAM_64}, 3);
    int hierarchy = code_of(t.hierarchy, {HIERARCHY_NONE, HIERARCHY_1, HIERARCHY_2, HIERARCHY_4}, 0);
    const std::initializer_list<int> rates{FEC_1_2, FEC_2_3, FEC_3_4, FEC_5_6, FEC_7_8};
    put_u8(body, constellation << 6 | hierarchy << 3 | code_of(t.code_rate_HP, rates, 7));
    int guard = code_of(t.guard_interval,
        {GUARD_INTERVAL_1_32, GUARD_INTERVAL_1_16, GUARD_INTERVAL_1_8, GUARD_INTERVAL_1_4}, 0);
    int mode = code_of(t.transmission_mode, {TRANSMISSION_MODE_2K, TRANSMISSION_MODE_8K}, 3);
    put_u8(body, code_of(t.code_rate_LP, rates, 0) << 5 | guard << 3 | mode << 1);
    put_u32(body, 0xFFFFFFFF);
    return make_descriptor(0x5A, body);
}

Bytes cable(const TransponderPlan& t)
{
    Bytes body;
    put_u32(body, make_bcd(t.frequency / 100, 8));  // MHz with four decimals
    put_u16(body, 0xFFF0 | 2);                      // FEC_outer: RS(204/188)
    put_u8(body, code_of(t.modulation, {QAM_AUTO, QAM_16, QAM_32, QAM_64, QAM_128, QAM_256}, 0));
    put_u32(body, make_bcd(t.symbol_rate / 100, 7) << 4 | fec_inner_code(t.fec_inner));
    return make_descriptor(0x44, body);
}

// The T2 delivery system descriptor (extension 0x04): the PLP, the T2
// system, and its cells (two of one single-frequency network here), each
// with its centre frequency.
Bytes second_generation_terrestrial(const NetworkPlan& n, const TransponderPlan& t)
{
    Bytes body;
    put_u8(body, 0x04);  // descriptor_tag_extension
    put_u8(body, (uint8_t)t.stream_id);
    put_u16(body, n.t2_system_id);
    int bandwidth = code_of(t.bandwidth, {BANDWIDTH_8_MHZ, BANDWIDTH_7_MHZ, BANDWIDTH_6_MHZ, BANDWIDTH_5_MHZ,
        BANDWIDTH_10_MHZ, BANDWIDTH_1_712_MHZ}, 0);
    put_u8(body, 0 << 6 | bandwidth << 2 | 0x3);  // SISO
    int guard = code_of(t.guard_interval, {GUARD_INTERVAL_1_32, GUARD_INTERVAL_1_16, GUARD_INTERVAL_1_8,
        GUARD_INTERVAL_1_4, GUARD_INTERVAL_1_128, GUARD_INTERVAL_19_128, GUARD_INTERVAL_19_256}, 0);
    int mode = code_of(t.transmission_mode, {TRANSMISSION_MODE_2K, TRANSMISSION_MODE_8K, TRANSMISSION_MODE_4K,
        TRANSMISSION_MODE_1K, TRANSMISSION_MODE_16K, TRANSMISSION_MODE_32K}, 1);
    put_u8(body, guard << 5 | mode << 2);  // no other frequency, no TFS
    for (uint16_t cell : {0x0001, 0x0002})
    {
        put_u16(body, cell);
        put_u32(body, t.frequency / 10);  // centre_frequency, 10 Hz
        put_u8(body, 0);                  // no subcells
    }
    return make_descriptor(0x7F, body);
}

// DVB-S2 sets modulation_system, its roll-off and the constellation.
Bytes satellite(const NetworkPlan& n, const TransponderPlan& t)
{
    Bytes body;
    put_u32(body, make_bcd(t.frequency / 10, 8));  // GHz with five decimals
    put_u16(body, n.orbital_position);
    int polarisation = t.polarisation == 'V' ? 1 : 0;
    bool s2 = n.system == DeliverySystem::DVB_S2;
    int rolloff = s2 ? code_of(t.rolloff, {ROLLOFF_35, ROLLOFF_25, ROLLOFF_20}, 0) : 0;
    int modulation = code_of(t.modulation, {QAM_AUTO, QPSK, PSK_8, QAM_16}, 0);
    put_u8(body, 1 << 7 | polarisation << 5 | rolloff << 3 | (s2 ? 1 : 0) << 2 | modulation);  // east
    put_u32(body, make_bcd(t.symbol_rate / 100, 7) << 4 | fec_inner_code(t.fec_inner));
    return make_descriptor(0x43, body);
}

// The S2 satellite delivery system descriptor of a transponder with
// several input streams: which one this transport stream is.
Bytes second_generation_satellite(const TransponderPlan& t)
{
    return make_descriptor(0x79, {0 << 7 | 1 << 6 | 0 << 5 | 0x1F, (uint8_t)t.stream_id});
}

}

Bytes make_delivery_descriptor(const NetworkPlan& network, const TransponderPlan& transponder)
{
    switch (network.system)
    {
    case DeliverySystem::DVB_T: return terrestrial(transponder);
    case DeliverySystem::DVB_T2: return second_generation_terrestrial(network, transponder);
    case DeliverySystem::DVB_C: return cable(transponder);
    case DeliverySystem::DVB_S: return satellite(network, transponder);
    case DeliverySystem::DVB_S2:
    {
        Bytes descriptors = satellite(network, transponder);
        if (transponder.stream_id >= 0)
        {
            Bytes s2 = second_generation_satellite(transponder);
            descriptors.insert(descriptors.begin(), s2.begin(), s2.end());
        }
        return descriptors;
    }
    case DeliverySystem::ATSC: break;
    }
    throw std::logic_error("ATSC has no delivery system descriptor");
}
