#ifndef QUIVA_TESTS_MANAGERS_SMALL_MUX_H
#define QUIVA_TESTS_MANAGERS_SMALL_MUX_H

#include "dvb/channel.h"
#include "tests/support/transport_stream_builder.h"

#include <string>
#include <utility>
#include <vector>

// A PMT on 0x100 + 0x10 * n for the n-th service, each with one video PID.
inline Bytes make_mux(const std::vector<std::pair<uint16_t, uint16_t>>& services)
{
    std::vector<std::pair<uint16_t, uint16_t>> programs;
    for (size_t n = 0; n < services.size(); n++)
    {
        programs.push_back({ services[n].first, static_cast<uint16_t>(0x100 + 0x10 * n) });
    }
    TransportStreamBuilder builder;
    for (int round = 0; round < 20; round++)
    {
        builder.add_section(0x00, make_pat(1, programs));
        for (size_t n = 0; n < services.size(); n++)
        {
            const uint8_t high = static_cast<uint8_t>(0xE0 | (services[n].second >> 8));
            const uint8_t low = static_cast<uint8_t>(services[n].second);
            builder.add_section(programs[n].second, make_section(0x02, services[n].first, 0,
                                                                 { high, low, 0xF0, 0x00, 0x02, high, low, 0xF0, 0x00 }));
            for (int i = 0; i < 20; i++)
            {
                builder.add_payload(services[n].second);
            }
        }
    }
    return builder.get_bytes();
}

inline Channel make_channel(unsigned int id, const std::string& name, uint32_t frequency, int service_id)
{
    Channel channel;
    channel.channel_id = id;
    channel.name = name;
    channel.transponder.frontend_type = FE_OFDM;
    channel.transponder.frontend_parameters.frequency = frequency;
    channel.service_id = service_id;
    return channel;
}

#endif
