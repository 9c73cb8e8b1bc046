#include "tools/sample-mux/timed_packets.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

uint16_t get_pid(const Packet& packet)
{
    return (uint16_t)((packet[1] & 0x1F) << 8 | packet[2]);
}

void set_pid(Packet& packet, uint16_t pid)
{
    packet[1] = (uint8_t)((packet[1] & 0xE0) | pid >> 8);
    packet[2] = (uint8_t)pid;
}

namespace
{

bool has_pcr(const Packet& packet)
{
    return (packet[3] & 0x20) && packet[4] >= 7 && (packet[5] & 0x10);
}

}

int64_t get_pcr(const Packet& packet)
{
    if (!has_pcr(packet))
        return -1;
    const uint8_t* p = &packet[6];
    int64_t base = (int64_t)p[0] << 25 | p[1] << 17 | p[2] << 9 | p[3] << 1 | p[4] >> 7;
    int64_t extension = (p[4] & 1) << 8 | p[5];
    return base * 300 + extension;
}

void set_pcr(Packet& packet, int64_t pcr)
{
    if (!has_pcr(packet))
        throw std::logic_error("set_pcr on a packet without PCR");
    int64_t base = pcr / 300 % (1LL << 33);
    int64_t extension = pcr % 300;
    uint8_t* p = &packet[6];
    p[0] = (uint8_t)(base >> 25);
    p[1] = (uint8_t)(base >> 17);
    p[2] = (uint8_t)(base >> 9);
    p[3] = (uint8_t)(base >> 1);
    p[4] = (uint8_t)((base & 1) << 7 | 0x7E | extension >> 8);
    p[5] = (uint8_t)extension;
}

std::vector<TimedPacket> read_timed_packets(const std::string& path, const std::map<uint16_t, uint16_t>& pid_map)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data;
    if (in)
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || data.size() < PACKET_SIZE)
        throw std::runtime_error("cannot read transport stream " + path);
    size_t count = data.size() / PACKET_SIZE;
    std::vector<Packet> packets(count);
    for (size_t i = 0; i < count; i++)
    {
        std::copy_n(data.begin() + i * PACKET_SIZE, PACKET_SIZE, packets[i].begin());
        if (packets[i][0] != 0x47)
            throw std::runtime_error("lost packet sync in " + path);
    }
    // The first and last PCR give the clock's place and rate.
    int64_t first_pcr = -1, last_pcr = -1;
    size_t first_index = 0, last_index = 0;
    for (size_t i = 0; i < count; i++)
    {
        int64_t pcr = get_pcr(packets[i]);
        if (pcr < 0)
            continue;
        if (first_pcr < 0)
            first_pcr = pcr, first_index = i;
        last_pcr = pcr, last_index = i;
    }
    if (first_pcr < 0 || last_index == first_index)
        throw std::runtime_error("no PCR in " + path);
    double ticks_per_packet = (double)(last_pcr - first_pcr) / (double)(last_index - first_index);
    std::vector<TimedPacket> result;
    for (size_t i = 0; i < count; i++)
    {
        auto mapped = pid_map.find(get_pid(packets[i]));
        if (mapped == pid_map.end())
            continue;
        TimedPacket timed;
        timed.time = first_pcr + (int64_t)(((double)i - (double)first_index) * ticks_per_packet);
        timed.bytes = packets[i];
        set_pid(timed.bytes, mapped->second);
        result.push_back(timed);
    }
    return result;
}
