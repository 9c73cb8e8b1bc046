#ifndef QUIVA_SAMPLE_MUX_TIMED_PACKETS_H
#define QUIVA_SAMPLE_MUX_TIMED_PACKETS_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

const size_t PACKET_SIZE = 188;
using Packet = std::array<uint8_t, PACKET_SIZE>;

// A packet with the moment it is due, in 27 MHz ticks of the stream's clock.
struct TimedPacket
{
    int64_t time = 0;
    Packet bytes{};
};

uint16_t get_pid(const Packet& packet);
void set_pid(Packet& packet, uint16_t pid);
// The packet's PCR in 27 MHz ticks, or -1 when it has none.
int64_t get_pcr(const Packet& packet);
void set_pcr(Packet& packet, int64_t pcr);

// Reads a constant-rate transport stream (as ffmpeg writes with -muxrate),
// keeps the packets of the PIDs in `pid_map`, renumbered to the mapped PIDs,
// and gives each the time of its place in the stream on the stream's PCR
// scale. Throws std::runtime_error when the file is unreadable or has no PCR.
std::vector<TimedPacket> read_timed_packets(const std::string& path, const std::map<uint16_t, uint16_t>& pid_map);

#endif
