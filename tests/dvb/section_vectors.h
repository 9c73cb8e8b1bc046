#ifndef QUIVA_TESTS_DVB_SECTION_VECTORS_H
#define QUIVA_TESTS_DVB_SECTION_VECTORS_H

#include <string>

#include "section_test_support.h"

// Hand-made sections shared by the parser tests, each field beside its
// decode.

// SDT actual, transport_stream_id 0x0401, three services.
inline const Bytes SDT = section(0x42, join({
    u16(0x0401), {0xC1, 0x00, 0x00},      // ts id, version 0 current, section 0 of 0
    u16(0x2114), {0xFF},                  // original_network_id, reserved
    // service 0x0011: service descriptor, digital TV, "ARD" / "Das Erste"
    u16(0x0011), {0xFC}, with_length12(
        descriptor(0x48, join({{0x01}, text("ARD"), text("Das Erste")}))),
    // service 0x0012: no descriptors at all
    u16(0x0012), {0xFC}, length12(0),
    // service 0x0013: a private descriptor first, then two service descriptors
    u16(0x0013), {0xFC}, with_length12(join({
        descriptor(0x5F, {0x00, 0x00, 0x00, 0x01}),
        descriptor(0x48, join({{0x01}, text("ZDF"), text("ZDFneo")})),
        descriptor(0x48, join({{0x01}, text(""), text(" HD")}))})),
}));

// NIT actual: a network name, then three transport streams.
inline const Bytes NIT = section(0x40, join({
    u16(0x3001), {0xC1, 0x00, 0x00},      // network_id, version 0, section 0 of 0
    length12(6), descriptor(0x40, {'T', 'e', 's', 't'}),
    with_length12(join({                  // transport_stream_loop_length
    // ts 1: terrestrial 578 MHz, 8 MHz, 64-QAM, non-hierarchical, HP 3/4,
    // LP 2/3, guard 1/8, 8k; then a service list descriptor
    u16(0x0001), u16(0x2114), with_length12(join({
        descriptor(0x5A, {0x03, 0x71, 0xF5, 0x40, 0x1F, 0x82, 0x32, 0xFF, 0xFF, 0xFF, 0xFF}),
        descriptor(0x41, {0x00, 0x11, 0x01, 0x00, 0x12, 0x01})})),
    // ts 2: cable 346.0000 MHz, FEC outer RS, 64-QAM, 6.9000 Msym/s, FEC 3/4
    u16(0x0002), u16(0x2114), with_length12(
        descriptor(0x44, {0x03, 0x46, 0x00, 0x00, 0xFF, 0xF2, 0x03, 0x00, 0x69, 0x00, 0x03})),
    // ts 3: satellite 11.72700 GHz, 19.2 E, vertical, 27.5000 Msym/s, FEC 3/4
    u16(0x0003), u16(0x0001), with_length12(
        descriptor(0x43, {0x01, 0x17, 0x27, 0x00, 0x01, 0x92, 0xA1, 0x02, 0x75, 0x00, 0x03}))})),
}));

// EIT present/following actual for service 0x0011, version 5.
inline const Bytes EIT = section(0x4E, join({
    u16(0x0011), {0xCB, 0x00, 0x01},      // service_id, version 5 current, section 0 of 1
    u16(0x0001), u16(0x2114), {0x00, 0x4E},
    // event 0 (must be skipped): MJD 45218 12:45:00, 1:30:00, one short event
    u16(0x0000), u16(45218), {0x12, 0x45, 0x00}, {0x01, 0x30, 0x00}, with_length12(
        descriptor(0x4D, join({{'d', 'e', 'u'}, text("Leer"), text("")}))),
    // event 0x1234: MJD 45218 12:45:00, 1:45:30; deu and eng short events,
    // an eng extended event with one item, an empty descriptor
    u16(0x1234), u16(45218), {0x12, 0x45, 0x00}, {0x01, 0x45, 0x30},
    with_length12(join({
        descriptor(0x4D, join({{'d', 'e', 'u'}, text("Tagesschau"), text("Nachrichten")})),
        descriptor(0x4D, join({{'e', 'n', 'g'}, text("News"), text("Headlines")})),
        descriptor(0x4E, join({{0x00, 'e', 'n', 'g', 18}, text("Director"), text("A. Smith"),
                               text("More.")})),
        descriptor(0x4D, {})})),
    // event 0x1235: MJD 55211 (15 January 2010) 00:00:00, 0:30:00; only an
    // extended event, fra, without items
    u16(0x1235), u16(55211), {0x00, 0x00, 0x00}, {0x00, 0x30, 0x00}, with_length12(
        descriptor(0x4E, join({{0x00, 'f', 'r', 'a', 0}, text("Seul")}))),
}));

inline Bytes u32(uint32_t value)
{
    return join({u16(value >> 16), u16(value & 0xFFFF)});
}

// Seven UTF-16BE code units, NUL padded.
inline Bytes short_name(const std::string& name)
{
    Bytes result;
    for (size_t i = 0; i < 7; i++)
    {
        result.push_back(0);
        result.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    }
    return result;
}

inline Bytes virtual_channel(const Bytes& name, unsigned int major, unsigned int minor, unsigned int tsid,
                      unsigned int program, unsigned int service_type, unsigned int source_id,
                      const Bytes& descriptors)
{
    return join({
        name,
        {static_cast<uint8_t>(0xF0 | major >> 6), static_cast<uint8_t>((major & 0x3F) << 2 | minor >> 8),
         static_cast<uint8_t>(minor)},
        {0x04}, u32(0),                                     // 8-VSB, carrier frequency unused
        u16(tsid), u16(program),
        {0x0D, static_cast<uint8_t>(0xC0 | service_type)},  // flags, service_type
        u16(source_id),
        {static_cast<uint8_t>(0xFC | descriptors.size() >> 8), static_cast<uint8_t>(descriptors.size())},
        descriptors,
    });
}

// A title as a length byte and a multiple string structure.
inline Bytes title(const Bytes& structure)
{
    return join({{static_cast<uint8_t>(structure.size())}, structure});
}

// source_id 0x0003, version 4: three events.
inline const Bytes PSIP_EIT = section(0xCB, join({
    u16(0x0003), {0xC9, 0x00, 0x00, 0x00},                 // version 4, sections, protocol
    {3},                                                   // num_events_in_section
    // event 0x0101 at GPS 0, 30 minutes, two-string title, one descriptor
    u16(0xC101), u32(0), {0xD0, 0x07, 0x08},               // ETM_location 1, 1800 s
    title(join({{2}, {'e', 'n', 'g', 1}, {0x00, 0x00, 5, 'N', 'e', 'w', 's', ' '},
                {'s', 'p', 'a', 1}, {0x01, 0x00, 4, 0xD3, 0x86, 0x32, 0x58}})),
    length12(4), descriptor(0x81, {0x01, 0x02}),
    // event 0x0102 at GPS 1000000000, an hour, no title
    u16(0xC102), u32(1000000000), {0xC0, 0x0E, 0x10}, {0}, length12(0),
    // event 0x3FFF (top bits reserved), 20 s, empty title structure
    u16(0xFFFF), u32(5), {0xC0, 0x00, 0x14}, {1}, {0}, length12(0),
}));

inline const Bytes VCT = section(0xC8, join({
    u16(0x0801), {0xC1, 0x00, 0x00, 0x00},                 // tsid, version, sections, protocol
    {2},                                                   // num_channels_in_section
    virtual_channel(short_name("WGBH"), 2, 1, 0x0801, 1, 0x02, 0x0011,
                    descriptor(0xA0, {0x01, 'x', 'y'})),
    virtual_channel(short_name("World"), 2, 2, 0x0801, 2, 0x02, 0x0012, {}),
    {0xFC, 0x00},                                          // additional descriptors
}));

inline const Bytes MGT = section(0xC7, join({
    u16(0x0000), {0xC1, 0x00, 0x00, 0x00},
    u16(3),                                                // tables_defined
    u16(0x0000), u16(0xFFFB), {0xE1}, u32(100), length12(0),             // TVCT
    u16(0x0100), u16(0xE000 | 0x1D00), {0xE1}, u32(500), length12(3),    // EIT-0
    {0x80, 0x01, 0x00},
    u16(0x0200), u16(0xE000 | 0x1E00), {0xE1}, u32(200), length12(0),    // ETT-0
    length12(0),
}));

inline const Bytes STT = section(0xCD, join({
    u16(0x0000), {0xC1, 0x00, 0x00, 0x00},
    u32(1076196616), {18}, u16(0x8A15),                    // system_time, offset, DS
}));

#endif
