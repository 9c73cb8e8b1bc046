#include "dvb/buffer.h"
#include "dvb/section_parser.h"
#include "tests/dvb/section_test_support.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace {

Bytes u32(uint32_t value)
{
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// A NIT of one transport stream entry holding these descriptors.
Bytes nit_of(const Bytes& descriptors)
{
    return section(0x40, join({u16(1), {0xC1, 0, 0}, length12(0),
                               with_length12(join({u16(1), u16(1), with_length12(descriptors)}))}));
}

// T2 delivery system descriptor: PLP, system id, then (when flags are
// given) SISO/MISO, bandwidth, guard interval, mode, tfs and the cells.
Bytes t2(uint8_t plp, const Bytes& parameters)
{
    return descriptor(0x7F, join({{0x04, plp}, u16(0x8001), parameters}));
}

// bandwidth code 0 (8 MHz), guard 19/256 (6), mode 32K (5), tfs as given.
Bytes t2_flags(bool tfs, uint8_t bandwidth = 0, uint8_t guard = 6, uint8_t mode = 5)
{
    return {uint8_t(bandwidth << 2 | 0x03), uint8_t(guard << 5 | mode << 2 | (tfs ? 1 : 0))};
}

// Satellite delivery descriptor 11.49400 GHz, 19.2 E, horizontal, 22.0000
// Msym/s; byte 8 and fec_inner as given.
Bytes satellite(uint8_t flags, uint8_t fec)
{
    return descriptor(0x43, {0x01, 0x14, 0x94, 0x00, 0x01, 0x92, flags, 0x02, 0x20, 0x00, uint8_t(0x00 | fec)});
}

std::string describe(const Transponder& transponder)
{
    const dvb_frontend_parameters& p = transponder.frontend_parameters;
    const int stream = static_cast<int>(transponder.stream_id);
    char text[160];
    switch (transponder.get_delivery_system())
    {
    case SYS_DVBT2:
        snprintf(text, sizeof(text), "T2 %u bw %d gi %d tm %d plp %d", p.frequency, p.u.ofdm.bandwidth,
                 p.u.ofdm.guard_interval, p.u.ofdm.transmission_mode, stream);
        break;
    case SYS_DVBS2:
        snprintf(text, sizeof(text), "S2 %u fec %d mod %d rolloff %d stream %d gold %u", p.frequency,
                 p.u.qpsk.fec_inner, transponder.satellite_modulation, transponder.rolloff, stream,
                 transponder.scrambling_sequence_index);
        break;
    case SYS_DVBS:
        snprintf(text, sizeof(text), "S %u fec %d stream %d", p.frequency, p.u.qpsk.fec_inner, stream);
        break;
    default:
        snprintf(text, sizeof(text), "system %d %u", transponder.get_delivery_system(), p.frequency);
    }
    return text;
}

struct Case
{
    const char* what;
    Bytes descriptors;
    std::vector<std::string> expected;
};

TEST(SectionParserNit, SecondGenerationDescriptors)
{
    const Bytes terrestrial = descriptor(0x5A, {0x03, 0x71, 0xF5, 0x40, 0x1F, 0x82, 0x32, 0xFF, 0xFF, 0xFF, 0xFF});
    const Case cases[] = {
        {"one cell: 690 MHz, 8 MHz, 19/256, 32K, PLP 1",
         t2(1, join({t2_flags(false), u16(1), u32(69000000), {0}})), {"T2 690000000 bw 0 gi 7 tm 6 plp 1"}},
        {"two cells, the second with a subcell; 1.712 MHz, 1/128, 1K",
         t2(2, join({t2_flags(false, 5, 4, 3), u16(1), u32(69000000), {0}, u16(2), u32(69800000),
                     {5, 0x01}, u32(69900000)})),
         {"T2 690000000 bw 6 gi 5 tm 4 plp 2", "T2 698000000 bw 6 gi 5 tm 4 plp 2"}},
        {"time-frequency slicing: a frequency loop per cell",
         t2(0, join({t2_flags(true, 4, 0, 0), u16(1), {8}, u32(50600000), u32(51400000), {0}})),
         {"T2 506000000 bw 5 gi 0 tm 0 plp 0", "T2 514000000 bw 5 gi 0 tm 0 plp 0"}},
        {"reserved codes leave the choice to the tuner",
         t2(3, join({t2_flags(false, 9, 7, 7), u16(1), u32(69000000), {0}})),
         {"T2 690000000 bw 3 gi 4 tm 2 plp 3"}},
        {"without parameters: no frequency", t2(1, {}), {}},
        {"another extension descriptor", descriptor(0x7F, {0x05, 0x01, 0x02}), {}},
        {"a frequency loop beyond the descriptor costs it, not the terrestrial one after it",
         join({t2(1, join({t2_flags(true), u16(1), {8}, u32(69000000)})), terrestrial}),
         {"system 3 578000000"}},
        {"a cell cut short", t2(1, join({t2_flags(false), u16(1), {0x04, 0x1C}})), {}},
        {"DVB-S2, 8PSK, 0.20, FEC 9/10", satellite(0x36, 9),
         {"S2 11494000 fec 11 mod 9 rolloff 1 stream -1 gold 0"}},
        {"DVB-S2, QPSK, 0.25, FEC 3/5, its input stream named before it",
         join({descriptor(0x79, {0x40, 0x05}), satellite(0x2D, 7)}),
         {"S2 11494000 fec 10 mod 0 rolloff 2 stream 5 gold 0"}},
        {"the input stream after a scrambling sequence index (Gold code 42)",
         join({satellite(0x26, 2), descriptor(0x79, {0xC0, 0x00, 0x00, 0x2A, 0x07})}),
         {"S2 11494000 fec 2 mod 9 rolloff 0 stream 7 gold 42"}},
        {"a scrambled single stream; the reserved bits before the index are set",
         join({satellite(0x26, 2), descriptor(0x79, {0x80, 0xFC, 0x00, 0x08})}),
         {"S2 11494000 fec 2 mod 9 rolloff 0 stream -1 gold 8"}},
        {"an index beyond the last Gold code leaves the descriptor",
         join({satellite(0x26, 2), descriptor(0x79, {0xC0, 0x03, 0xFF, 0xFF, 0x07})}),
         {"S2 11494000 fec 2 mod 9 rolloff 0 stream -1 gold 0"}},
        {"a single input stream", join({satellite(0x26, 2), descriptor(0x79, {0x00})}),
         {"S2 11494000 fec 2 mod 9 rolloff 0 stream -1 gold 0"}},
        {"an S2 descriptor cut short is left", join({satellite(0x26, 2), descriptor(0x79, {0x40})}),
         {"S2 11494000 fec 2 mod 9 rolloff 0 stream -1 gold 0"}},
        {"DVB-S keeps its first-generation codes and no stream",
         join({satellite(0x01, 7), descriptor(0x79, {0x40, 0x05})}), {"S 11494000 fec 9 stream -1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SectionParser parser("");
        Buffer buffer;
        load(buffer, nit_of(c.descriptors));
        std::vector<Transponder> transponders;
        EXPECT_EQ("no exception", exception_message([&] { parser.parse_nit(buffer, transponders); }));
        std::vector<std::string> found;
        for (const Transponder& transponder : transponders)
        {
            found.push_back(describe(transponder));
        }
        EXPECT_EQ(c.expected, found);
    }
}

TEST(SectionParserNit, SecondGenerationTruncatedAndCorruptStayInside)
{
    const Bytes nit = nit_of(join({t2(1, join({t2_flags(false), u16(1), u32(69000000), {5, 1}, u32(69900000),
                                                u16(2), u32(69800000), {0}})),
                                   satellite(0x36, 9), descriptor(0x79, {0xC0, 0x00, 0x00, 0x2A, 0x07})}));
    SectionParser parser("");
    auto parse = counting<std::vector<Transponder>>(parser, &SectionParser::parse_nit,
        [](const std::vector<Transponder>& r) { return r.size(); });
    expect_truncations_safe(nit, parse);
    // section_length, network_descriptors_length, transport_descriptors_length,
    // the T2 descriptor's length
    expect_corrupt_lengths_rejected(nit, {2, 9, 17, 19}, parse);
}

}
