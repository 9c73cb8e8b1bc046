#include "dvb/nit_second_generation.h"

#include <glib.h>

#include "core/exception.h"
#include "dvb/scrambling_code.h"
#include "dvb/transponder_factory.h"

namespace {

const unsigned int t2_delivery_tag_extension = 0x04;

// Codes of the T2 delivery system descriptor (EN 300 468, 6.4.6.3) to
// Linux DVB API values; reserved codes leave the choice to the tuner.

fe_bandwidth_t map_t2_bandwidth(unsigned int code)
{
    static const fe_bandwidth_t bandwidths[] = {BANDWIDTH_8_MHZ, BANDWIDTH_7_MHZ, BANDWIDTH_6_MHZ,
                                                BANDWIDTH_5_MHZ, BANDWIDTH_10_MHZ, BANDWIDTH_1_712_MHZ};
    return code < G_N_ELEMENTS(bandwidths) ? bandwidths[code] : BANDWIDTH_AUTO;
}

fe_guard_interval_t map_t2_guard_interval(unsigned int code)
{
    static const fe_guard_interval_t intervals[] = {
        GUARD_INTERVAL_1_32,  GUARD_INTERVAL_1_16,   GUARD_INTERVAL_1_8,    GUARD_INTERVAL_1_4,
        GUARD_INTERVAL_1_128, GUARD_INTERVAL_19_128, GUARD_INTERVAL_19_256};
    return code < G_N_ELEMENTS(intervals) ? intervals[code] : GUARD_INTERVAL_AUTO;
}

fe_transmit_mode_t map_t2_transmission_mode(unsigned int code)
{
    static const fe_transmit_mode_t modes[] = {TRANSMISSION_MODE_2K, TRANSMISSION_MODE_8K, TRANSMISSION_MODE_4K,
                                               TRANSMISSION_MODE_1K, TRANSMISSION_MODE_16K, TRANSMISSION_MODE_32K};
    return code < G_N_ELEMENTS(modes) ? modes[code] : TRANSMISSION_MODE_AUTO;
}

// 6.2.13.2: roll_off 0.35, 0.25, 0.20 (11 reserved); modulation_type auto,
// QPSK, 8PSK, 16-QAM, which no DVB-S2 tuner has: left to the tuner.
fe_rolloff_t map_rolloff(unsigned int code)
{
    static const fe_rolloff_t rolloffs[] = {ROLLOFF_35, ROLLOFF_25, ROLLOFF_20, ROLLOFF_AUTO};
    return rolloffs[code & 0x03];
}

fe_modulation_t map_satellite_modulation(unsigned int code)
{
    static const fe_modulation_t modulations[] = {QAM_AUTO, QPSK, PSK_8, QAM_AUTO};
    return modulations[code & 0x03];
}

// The second-generation code rates of the satellite descriptor's fec_inner.
fe_code_rate_t map_s2_fec_inner(unsigned int code, fe_code_rate_t first_generation)
{
    return code == 7 ? FEC_3_5 : code == 9 ? FEC_9_10 : first_generation;
}

void add_t2(const TuningValues& values, std::vector<Transponder>& transponders)
{
    Transponder transponder = make_transponder(SYS_DVBT2, values);
    g_debug("T2 centre_frequency: %d, plp_id: %u", static_cast<int>(transponder.frontend_parameters.frequency),
            transponder.stream_id);
    transponders.push_back(transponder);
}

}

void read_t2_delivery(const SectionCursor& descriptor, std::vector<Transponder>& transponders)
{
    if (descriptor.get_byte(2) != t2_delivery_tag_extension)
    {
        g_debug("Ignoring extension descriptor tag 0x%02X", descriptor.get_byte(2));
        return;
    }
    g_debug("Found T2 Delivery System Descriptor");
    TuningValues values("the T2 delivery system descriptor");
    values.set(TuningField::stream_id, descriptor.get_byte(3));
    values.set(TuningField::inversion, INVERSION_AUTO);
    if (descriptor.get_remaining() <= 6)
    {
        g_debug("T2 delivery system descriptor without frequencies");
        return;
    }
    values.set(TuningField::bandwidth, map_t2_bandwidth(descriptor.get_bits(6, 2, 4)));
    values.set(TuningField::guard_interval, map_t2_guard_interval(descriptor.get_bits(7, 0, 3)));
    values.set(TuningField::transmission_mode, map_t2_transmission_mode(descriptor.get_bits(7, 3, 3)));
    const bool tfs = descriptor.get_bits(7, 7, 1) != 0;
    SectionCursor cells = descriptor;
    cells.advance(8, "T2 delivery system descriptor");
    while (!cells.at_end())
    {
        cells.advance(2, "cell_id");
        if (tfs)
        {
            const unsigned int length = cells.get_byte(0);
            cells.advance(1, "frequency_loop_length");
            SectionCursor frequencies = cells.take(length, "frequency_loop_length");
            while (!frequencies.at_end())
            {
                values.set(TuningField::frequency, static_cast<long long>(frequencies.get_bits(0, 0, 32)) * 10);
                frequencies.advance(4, "centre_frequency");
                add_t2(values, transponders);
            }
        }
        else
        {
            values.set(TuningField::frequency, static_cast<long long>(cells.get_bits(0, 0, 32)) * 10);
            cells.advance(4, "centre_frequency");
            add_t2(values, transponders);
        }
        const unsigned int subcells = cells.get_byte(0);
        cells.advance(1, "subcell_info_loop_length");
        cells.advance(subcells, "subcell_info_loop_length");
    }
}

S2Stream read_s2_stream(const SectionCursor& descriptor)
{
    g_debug("Found S2 Satellite Delivery System Descriptor");
    const bool scrambling = descriptor.get_bits(2, 0, 1) != 0;
    const bool multiple_input_stream = descriptor.get_bits(2, 1, 1) != 0;
    S2Stream stream;
    if (scrambling)
    {
        // Six reserved bits, then the 18 of the index.
        stream.scrambling_sequence_index = descriptor.get_bits(3, 6, 18);
        g_debug("scrambling_sequence_index: %u", stream.scrambling_sequence_index);
        if (stream.scrambling_sequence_index > MAX_GOLD_CODE)
        {
            // 262143 is no Gold code: the descriptor says nothing usable.
            return S2Stream();
        }
    }
    if (multiple_input_stream)
    {
        stream.stream_id = descriptor.get_byte(scrambling ? 6 : 3);
        g_debug("input_stream_identifier: %u", stream.stream_id);
    }
    return stream;
}

void read_satellite_system(const SectionCursor& descriptor, Transponder& transponder)
{
    if (descriptor.get_bits(8, 5, 1) == 0)
    {
        return;
    }
    transponder.set_delivery_system(SYS_DVBS2);
    transponder.rolloff = map_rolloff(descriptor.get_bits(8, 3, 2));
    transponder.satellite_modulation = map_satellite_modulation(descriptor.get_bits(8, 6, 2));
    dvb_qpsk_parameters& qpsk = transponder.frontend_parameters.u.qpsk;
    qpsk.fec_inner = map_s2_fec_inner(descriptor.get_bits(12, 4, 4), qpsk.fec_inner);
    g_debug("DVB-S2, roll-off %d, modulation %d", transponder.rolloff, transponder.satellite_modulation);
}
