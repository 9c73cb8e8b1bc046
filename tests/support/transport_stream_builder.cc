#include "tests/support/transport_stream_builder.h"

#include "dvb/crc32.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace
{

Bytes finish_section(Bytes section)
{
    uint32_t crc = crc32(section.data(), section.size());
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        section.push_back((uint8_t)(crc >> shift));
    }
    return section;
}

}

Bytes make_section(uint8_t table_id, uint16_t table_id_extension, uint8_t version, const Bytes& body,
    uint8_t section_number, uint8_t last_section_number)
{
    size_t length = 5 + body.size() + 4;
    Bytes section = { table_id, (uint8_t)(0xB0 | (length >> 8)), (uint8_t)length,
        (uint8_t)(table_id_extension >> 8), (uint8_t)table_id_extension,
        (uint8_t)(0xC1 | ((version & 0x1F) << 1)), section_number, last_section_number };
    section.insert(section.end(), body.begin(), body.end());
    return finish_section(section);
}

Bytes make_short_section(uint8_t table_id, const Bytes& body)
{
    Bytes section = { table_id, (uint8_t)(0x70 | (body.size() >> 8)), (uint8_t)body.size() };
    section.insert(section.end(), body.begin(), body.end());
    return section;
}

Bytes make_pat(uint16_t transport_stream_id, const std::vector<std::pair<uint16_t, uint16_t>>& programs,
    uint8_t version)
{
    Bytes body;
    for (const auto& program : programs)
    {
        body.push_back((uint8_t)(program.first >> 8));
        body.push_back((uint8_t)program.first);
        body.push_back((uint8_t)(0xE0 | (program.second >> 8)));
        body.push_back((uint8_t)program.second);
    }
    return make_section(0x00, transport_stream_id, version, body);
}

uint8_t TransportStreamBuilder::next_counter(uint16_t pid)
{
    uint8_t counter = counters[pid];
    counters[pid] = (counter + 1) & 0x0F;
    return counter;
}

void TransportStreamBuilder::add_packet(uint16_t pid, bool unit_start, const uint8_t* payload, size_t length)
{
    uint8_t header[4] = { 0x47, (uint8_t)((unit_start ? 0x40 : 0) | (pid >> 8)), (uint8_t)pid,
        (uint8_t)(0x10 | next_counter(pid)) };
    data.insert(data.end(), header, header + 4);
    data.insert(data.end(), payload, payload + length);
    data.insert(data.end(), 184 - length, 0xFF);
}

TransportStreamBuilder& TransportStreamBuilder::add_section(uint16_t pid, const Bytes& section)
{
    Bytes payload = { 0x00 };
    payload.insert(payload.end(), section.begin(), section.end());
    for (size_t offset = 0; offset < payload.size(); offset += 184)
    {
        size_t length = std::min<size_t>(184, payload.size() - offset);
        add_packet(pid, offset == 0, payload.data() + offset, length);
    }
    return *this;
}

TransportStreamBuilder& TransportStreamBuilder::add_packed_sections(uint16_t pid, const std::vector<Bytes>& sections)
{
    Bytes all;
    std::vector<size_t> starts;
    for (const Bytes& section : sections)
    {
        starts.push_back(all.size());
        all.insert(all.end(), section.begin(), section.end());
    }
    size_t offset = 0;
    while (offset < all.size())
    {
        // A packet in which a section begins carries a pointer to it.
        auto next = std::lower_bound(starts.begin(), starts.end(), offset);
        bool unit_start = next != starts.end() && *next < offset + 183;
        Bytes payload;
        if (unit_start)
        {
            payload.push_back((uint8_t)(*next - offset));
        }
        size_t length = std::min(all.size() - offset, 184 - payload.size());
        payload.insert(payload.end(), all.begin() + offset, all.begin() + offset + length);
        add_packet(pid, unit_start, payload.data(), payload.size());
        offset += length;
    }
    return *this;
}

TransportStreamBuilder& TransportStreamBuilder::add_payload(uint16_t pid, uint8_t fill, bool unit_start)
{
    Bytes payload(184, fill);
    add_packet(pid, unit_start, payload.data(), payload.size());
    return *this;
}

TransportStreamBuilder& TransportStreamBuilder::add_pcr(uint16_t pid, uint64_t bit_rate)
{
    uint64_t pcr = (uint64_t)((double)data.size() * 8 * 27000000.0 / (double)bit_rate);
    uint64_t base = pcr / 300;
    uint64_t extension = pcr % 300;
    Bytes packet = { 0x47, (uint8_t)(pid >> 8), (uint8_t)pid, (uint8_t)(0x20 | counters[pid]), 183, 0x10,
        (uint8_t)(base >> 25), (uint8_t)(base >> 17), (uint8_t)(base >> 9), (uint8_t)(base >> 1),
        (uint8_t)(((base & 1) << 7) | 0x7E | (extension >> 8)), (uint8_t)extension };
    packet.resize(188, 0xFF);
    data.insert(data.end(), packet.begin(), packet.end());
    return *this;
}

TransportStreamBuilder& TransportStreamBuilder::add_null_packets(size_t count)
{
    for (size_t i = 0; i < count; i++)
    {
        add_payload(0x1FFF, 0xFF);
    }
    return *this;
}

TransportStreamBuilder& TransportStreamBuilder::add_raw(const Bytes& packet)
{
    if (packet.size() != 188)
    {
        throw std::invalid_argument("a transport stream packet has 188 bytes");
    }
    data.insert(data.end(), packet.begin(), packet.end());
    return *this;
}

void TransportStreamBuilder::save(const std::string& path) const
{
    std::ofstream file(path, std::ios::binary);
    file.write((const char*)data.data(), (std::streamsize)data.size());
    if (!file)
    {
        throw std::runtime_error("cannot write " + path);
    }
}

uint16_t packet_pid(const uint8_t* packet)
{
    if (packet[0] != 0x47)
    {
        throw std::runtime_error("packet without sync byte");
    }
    return ((packet[1] & 0x1F) << 8) | packet[2];
}
