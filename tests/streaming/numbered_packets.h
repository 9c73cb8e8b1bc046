#ifndef QUIVA_TESTS_STREAMING_NUMBERED_PACKETS_H
#define QUIVA_TESTS_STREAMING_NUMBERED_PACKETS_H

#include <cstdint>
#include <string>
#include <vector>

// Transport packets numbered in their payload, so that a gap, a repeat or an
// overwrite in what a file keeps of them shows.
std::vector<uint8_t> numbered_packets(int first, int count);
// The numbers of the whole packets in the file, in order.
std::vector<int> read_packet_numbers(const std::string& path);

#endif
