#ifndef QUIVA_TESTS_MANAGERS_SCAN_STREAMS_H
#define QUIVA_TESTS_MANAGERS_SCAN_STREAMS_H

#include <string>
#include <utility>
#include <vector>

#include "tests/support/transport_stream_builder.h"

// The SI and PSIP sections a scan reads, built byte by byte after
// EN 300 468 (SDT 5.2.3, NIT 5.2.1, delivery descriptors 6.2.13) and
// A/65 (TVCT 6.3.1), and a looping stream that carries them.

inline void push_16(Bytes& bytes, unsigned int value)
{
    bytes.push_back((uint8_t)(value >> 8));
    bytes.push_back((uint8_t)value);
}

inline void push_32(Bytes& bytes, unsigned int value)
{
    push_16(bytes, value >> 16);
    push_16(bytes, value & 0xFFFF);
}

struct SdtService
{
    uint16_t service_id;
    std::string name; // empty: no service descriptor at all
};

inline Bytes make_sdt(uint16_t transport_stream_id, const std::vector<SdtService>& services)
{
    Bytes body;
    push_16(body, 0x233A); // original_network_id
    body.push_back(0xFF);
    for (const SdtService& service : services)
    {
        Bytes descriptor;
        if (!service.name.empty())
        {
            const std::string provider = "Quiva";
            descriptor = {0x48, (uint8_t)(3 + provider.size() + service.name.size()), 0x01,
                          (uint8_t)provider.size()};
            descriptor.insert(descriptor.end(), provider.begin(), provider.end());
            descriptor.push_back((uint8_t)service.name.size());
            descriptor.insert(descriptor.end(), service.name.begin(), service.name.end());
        }
        push_16(body, service.service_id);
        body.push_back(0xFC);
        push_16(body, 0x8000 | descriptor.size()); // running, not scrambled
        body.insert(body.end(), descriptor.begin(), descriptor.end());
    }
    return make_section(0x42, transport_stream_id, 1, body);
}

// A terrestrial delivery descriptor: 8 MHz, 64-QAM, code rate 2/3, guard
// 1/32, 8k, no hierarchy.
inline Bytes make_terrestrial_descriptor(unsigned int frequency_hz)
{
    Bytes descriptor = {0x5A, 11};
    push_32(descriptor, frequency_hz / 10);
    descriptor.push_back(0x1F);          // bandwidth 8 MHz, reserved bits set
    descriptor.push_back(0x80 | 0x01);   // constellation 64-QAM, hierarchy none, HP 2/3
    descriptor.push_back(0x02);          // LP 1/2, guard 1/32, 8k
    push_32(descriptor, 0xFFFFFFFF);
    return descriptor;
}

// Two decimal digits per byte, most significant first.
inline void push_bcd(Bytes& bytes, const std::string& digits)
{
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
    {
        bytes.push_back((uint8_t)(((digits[i] - '0') << 4) | (digits[i + 1] - '0')));
    }
}

// A satellite delivery descriptor at 19.2 E, QPSK, FEC 3/4; polarisation
// 0 horizontal, 1 vertical; frequency in kHz, symbol rate in symbols/s.
inline Bytes make_satellite_descriptor(unsigned int frequency_khz, int polarisation, unsigned int symbol_rate)
{
    Bytes descriptor = {0x43, 11};
    char digits[16];
    snprintf(digits, sizeof(digits), "%08u", frequency_khz / 10);
    push_bcd(descriptor, digits);
    push_bcd(descriptor, "0192");
    descriptor.push_back((uint8_t)(0x80 | (polarisation << 5) | 0x01));
    snprintf(digits, sizeof(digits), "%07u3", symbol_rate / 100);
    push_bcd(descriptor, digits);
    return descriptor;
}

// One transport stream entry per delivery descriptor.
inline Bytes make_nit(const std::vector<Bytes>& descriptors)
{
    Bytes loop;
    uint16_t transport_stream_id = 1;
    for (const Bytes& descriptor : descriptors)
    {
        push_16(loop, transport_stream_id++);
        push_16(loop, 0x233A);
        push_16(loop, 0xF000 | descriptor.size());
        loop.insert(loop.end(), descriptor.begin(), descriptor.end());
    }
    Bytes body = {0xF0, 0x00}; // no network descriptors
    push_16(body, 0xF000 | loop.size());
    body.insert(body.end(), loop.begin(), loop.end());
    return make_section(0x40, 0x3005, 1, body);
}

struct TvctChannel
{
    std::string short_name; // ASCII, at most 7 characters
    unsigned int major;
    unsigned int minor;
    uint16_t channel_tsid;
    uint16_t program_number;
    unsigned int service_type; // 2 digital television, 3 audio, 4 data
};

inline Bytes make_tvct(uint16_t transport_stream_id, const std::vector<TvctChannel>& channels)
{
    Bytes body = {0x00, (uint8_t)channels.size()};
    uint16_t source_id = 1;
    for (const TvctChannel& channel : channels)
    {
        for (size_t i = 0; i < 7; i++)
        {
            push_16(body, i < channel.short_name.size() ? (uint8_t)channel.short_name[i] : 0);
        }
        unsigned int numbers = (0xFu << 20) | (channel.major << 10) | channel.minor;
        body.push_back((uint8_t)(numbers >> 16));
        push_16(body, numbers & 0xFFFF);
        body.push_back(0x04); // 8-VSB
        push_32(body, 0);     // carrier frequency, unused
        push_16(body, channel.channel_tsid);
        push_16(body, channel.program_number);
        body.push_back(0x0D);
        body.push_back((uint8_t)(0xC0 | channel.service_type));
        push_16(body, source_id++);
        push_16(body, 0xFC00); // no descriptors
    }
    push_16(body, 0xFC00); // no additional descriptors
    return make_section(0xC8, transport_stream_id, 1, body);
}

// The sections on their PIDs, then padding, for the adapter to loop.
inline Bytes make_stream(const std::vector<std::pair<uint16_t, Bytes>>& sections)
{
    TransportStreamBuilder builder;
    for (const auto& section : sections)
    {
        builder.add_section(section.first, section.second);
    }
    builder.add_null_packets(20);
    return builder.get_bytes();
}

#endif
