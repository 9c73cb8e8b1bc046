#include "dvb/section_parser.h"

#include <glib.h>

#include "dvb/buffer.h"
#include "dvb/nit_second_generation.h"
#include "dvb/section_cursor.h"
#include "dvb/section_layout.h"
#include "dvb/transponder_factory.h"
#include "core/exception.h"

namespace
{

// Broadcast codes (EN 300 468, 6.2.13) to Linux DVB API values.

fe_code_rate_t map_fec_inner(unsigned int code)
{
    static const fe_code_rate_t rates[] = {
        FEC_AUTO, FEC_1_2, FEC_2_3, FEC_3_4, FEC_5_6, FEC_7_8, FEC_8_9, FEC_AUTO, FEC_4_5};
    return code < G_N_ELEMENTS(rates) ? rates[code] : FEC_AUTO;
}

fe_modulation_t map_cable_modulation(unsigned int code)
{
    static const fe_modulation_t modulations[] = {QAM_AUTO, QAM_16, QAM_32, QAM_64, QAM_128, QAM_256};
    return code < G_N_ELEMENTS(modulations) ? modulations[code] : QAM_AUTO;
}

fe_bandwidth_t map_bandwidth(unsigned int code)
{
    static const fe_bandwidth_t bandwidths[] = {BANDWIDTH_8_MHZ, BANDWIDTH_7_MHZ, BANDWIDTH_6_MHZ};
    return code < G_N_ELEMENTS(bandwidths) ? bandwidths[code] : BANDWIDTH_AUTO;
}

fe_modulation_t map_constellation(unsigned int code)
{
    return code == 1 ? QAM_16 : code == 2 ? QAM_64 : QAM_AUTO;
}

fe_hierarchy_t map_hierarchy(unsigned int code)
{
    static const fe_hierarchy_t hierarchies[] = {HIERARCHY_NONE, HIERARCHY_1, HIERARCHY_2, HIERARCHY_4};
    return hierarchies[code & 0x03];
}

fe_code_rate_t map_code_rate(unsigned int code)
{
    static const fe_code_rate_t rates[] = {FEC_1_2, FEC_2_3, FEC_3_4, FEC_5_6, FEC_7_8};
    return code < G_N_ELEMENTS(rates) ? rates[code] : FEC_AUTO;
}

fe_guard_interval_t map_guard_interval(unsigned int code)
{
    static const fe_guard_interval_t intervals[] = {
        GUARD_INTERVAL_1_32, GUARD_INTERVAL_1_16, GUARD_INTERVAL_1_8, GUARD_INTERVAL_1_4};
    return intervals[code & 0x03];
}

fe_transmit_mode_t map_transmission_mode(unsigned int code)
{
    return code == 0 ? TRANSMISSION_MODE_2K : code == 1 ? TRANSMISSION_MODE_8K : TRANSMISSION_MODE_AUTO;
}

// Each entry gets the delivery system of its descriptor, so that the
// same-transponder rule compares the members that system uses.

Transponder read_satellite(const SectionCursor& descriptor)
{
    g_debug("Found Satellite Delivery System Descriptor");
    TuningValues values("the satellite delivery system descriptor");
    values.set(TuningField::frequency, static_cast<long long>(decode_bcd(descriptor.get_bits(2, 0, 32), 8)) * 10);
    values.set(TuningField::polarisation, descriptor.get_bits(8, 2, 1));
    values.set(TuningField::symbol_rate, static_cast<long long>(decode_bcd(descriptor.get_bits(9, 0, 28), 7)) * 100);
    values.set(TuningField::fec_inner, map_fec_inner(descriptor.get_bits(12, 4, 4)));
    values.set(TuningField::inversion, INVERSION_AUTO);
    Transponder transponder = make_transponder(FE_QPSK, values);
    read_satellite_system(descriptor, transponder);
    const dvb_frontend_parameters& parameters = transponder.frontend_parameters;
    g_debug("New frequency: %d, New polarisation: %d, Symbol rate %d, fec_inner %d",
            parameters.frequency, transponder.polarisation, parameters.u.qpsk.symbol_rate,
            parameters.u.qpsk.fec_inner);
    return transponder;
}

Transponder read_cable(const SectionCursor& descriptor)
{
    g_debug("Found Cable Delivery System Descriptor");
    TuningValues values("the cable delivery system descriptor");
    values.set(TuningField::frequency, static_cast<long long>(decode_bcd(descriptor.get_bits(2, 0, 32), 8)) * 100);
    const unsigned int fec_outer = descriptor.get_bits(7, 4, 4);
    values.set(TuningField::modulation, map_cable_modulation(descriptor.get_byte(8)));
    values.set(TuningField::symbol_rate, static_cast<long long>(decode_bcd(descriptor.get_bits(9, 0, 28), 7)) * 100);
    values.set(TuningField::fec_inner, map_fec_inner(descriptor.get_bits(12, 4, 4)));
    values.set(TuningField::inversion, INVERSION_AUTO);
    Transponder transponder = make_transponder(FE_QAM, values);
    const dvb_frontend_parameters& parameters = transponder.frontend_parameters;
    g_debug("frequency: %d", parameters.frequency);
    g_debug("FEC_outer: %d", fec_outer);
    g_debug("modulation: %d", parameters.u.qam.modulation);
    g_debug("symbol_rate: %d", parameters.u.qam.symbol_rate);
    g_debug("FEC_inner: %d", parameters.u.qam.fec_inner);
    return transponder;
}

Transponder read_terrestrial(const SectionCursor& descriptor)
{
    g_debug("Found Terrestrial Delivery System Descriptor");
    TuningValues values("the terrestrial delivery system descriptor");
    values.set(TuningField::frequency, static_cast<long long>(descriptor.get_bits(2, 0, 32)) * 10);
    values.set(TuningField::bandwidth, map_bandwidth(descriptor.get_bits(6, 0, 3)));
    values.set(TuningField::constellation, map_constellation(descriptor.get_bits(6, 8, 2)));
    values.set(TuningField::hierarchy, map_hierarchy(descriptor.get_bits(6, 10, 3)));
    values.set(TuningField::code_rate_hp, map_code_rate(descriptor.get_bits(6, 13, 3)));
    values.set(TuningField::code_rate_lp, map_code_rate(descriptor.get_bits(6, 16, 3)));
    values.set(TuningField::guard_interval, map_guard_interval(descriptor.get_bits(6, 19, 2)));
    values.set(TuningField::transmission_mode, map_transmission_mode(descriptor.get_bits(6, 21, 2)));
    values.set(TuningField::inversion, INVERSION_AUTO);
    Transponder transponder = make_transponder(FE_OFDM, values);
    const dvb_frontend_parameters& parameters = transponder.frontend_parameters;
    const dvb_ofdm_parameters& ofdm = parameters.u.ofdm;
    g_debug("centre_frequency: %d", parameters.frequency);
    g_debug("bandwidth: %d", ofdm.bandwidth);
    g_debug("constellation: %d", ofdm.constellation);
    g_debug("hierarchy_information: %d", ofdm.hierarchy_information);
    g_debug("code_rate_HP: %d", ofdm.code_rate_HP);
    g_debug("code_rate_LP: %d", ofdm.code_rate_LP);
    g_debug("guard_interval: %d", ofdm.guard_interval);
    g_debug("transmission_mode: %d", ofdm.transmission_mode);
    return transponder;
}

// A descriptor whose numbers no tuner takes (a centre frequency beyond
// 2^31 Hz) costs only itself; one that gives several (T2 cells) gives all
// or none.
template <typename Reader>
void append_transponders(std::vector<Transponder>& transponders, Reader read, const SectionCursor& descriptor)
{
    std::vector<Transponder> found;
    try
    {
        read(descriptor, found);
        transponders.insert(transponders.end(), found.begin(), found.end());
    }
    catch (const Exception& exception)
    {
        g_debug("Ignoring delivery system descriptor: %s", exception.what().c_str());
    }
}

void append_transponder(std::vector<Transponder>& transponders, Transponder (*read)(const SectionCursor&),
                        const SectionCursor& descriptor)
{
    append_transponders(transponders, [read](const SectionCursor& whole, std::vector<Transponder>& found) {
        found.push_back(read(whole));
    }, descriptor);
}

// The S2 satellite delivery descriptor completes the entry's DVB-S2
// transponder, in whichever order the two descriptors come.
void set_input_stream(std::vector<Transponder>& transponders, size_t first, const S2Stream& stream)
{
    for (size_t i = first; i < transponders.size(); i++)
    {
        if (transponders[i].get_delivery_system() == SYS_DVBS2)
        {
            transponders[i].stream_id = stream.stream_id;
            transponders[i].scrambling_sequence_index = stream.scrambling_sequence_index;
        }
    }
}

} // namespace

// EN 300 468, 5.2.1 (network information section) and 6.2.13 (delivery
// system descriptors).
void SectionParser::parse_nit(const Buffer& buffer, std::vector<Transponder>& transponders)
{
    SectionCursor body = get_section_body(buffer, 10, "NIT");
    const unsigned int network_descriptors_length = buffer.get_bits(8, 4, 12);
    body.advance(network_descriptors_length, "network_descriptors_length");
    const unsigned int transport_stream_loop_length = body.get_bits(0, 4, 12);
    body.advance(2, "transport_stream_loop_length");
    while (!body.at_end())
    {
        const unsigned int transport_descriptors_length = body.get_bits(4, 4, 12);
        body.advance(6, "transport stream entry");
        SectionCursor descriptors = body.take(transport_descriptors_length, "transport_descriptors_length");
        const size_t first = transponders.size();
        S2Stream input_stream;
        for_each_descriptor(descriptors, [&](unsigned int tag, const SectionCursor& descriptor)
        {
            switch (tag)
            {
            case 0x79:
                try
                {
                    input_stream = read_s2_stream(descriptor);
                }
                catch (const Exception& exception)
                {
                    g_debug("Ignoring S2 satellite delivery system descriptor: %s", exception.what().c_str());
                }
                break;
            case 0x7F:
                append_transponders(transponders, read_t2_delivery, descriptor);
                break;
            case 0x43:
                append_transponder(transponders, read_satellite, descriptor);
                break;
            case 0x44:
                append_transponder(transponders, read_cable, descriptor);
                break;
            case 0x5A:
                append_transponder(transponders, read_terrestrial, descriptor);
                break;
            default:
                g_debug("Ignoring descriptor tag 0x%02X", tag);
            }
        });
        set_input_stream(transponders, first, input_stream);
    }
    g_debug("transport_stream_length is %d, network_descriptor_length is %d and offset is %d",
            transport_stream_loop_length, network_descriptors_length, body.get_position());
}
