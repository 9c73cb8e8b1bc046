#ifndef QUIVA_TESTS_SUPPORT_TRANSPORT_STREAM_BUILDER_H
#define QUIVA_TESTS_SUPPORT_TRANSPORT_STREAM_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Small synthetic transport streams for tests: sections with a correct
// CRC_32, packets of chosen PIDs with running continuity counters, PCRs
// that give the stream a chosen bit rate.
using Bytes = std::vector<uint8_t>;

// A long-form section (syntax indicator set, CRC_32 appended).
Bytes make_section(uint8_t table_id, uint16_t table_id_extension, uint8_t version, const Bytes& body,
    uint8_t section_number = 0, uint8_t last_section_number = 0);
// A short-form section (no syntax indicator, no CRC), e.g. a TDT.
Bytes make_short_section(uint8_t table_id, const Bytes& body);
// PAT: (program_number, PMT PID) pairs.
Bytes make_pat(uint16_t transport_stream_id, const std::vector<std::pair<uint16_t, uint16_t>>& programs,
    uint8_t version = 0);

class TransportStreamBuilder
{
public:
    // Each section starts in a new packet (pointer field 0), rest stuffed.
    TransportStreamBuilder& add_section(uint16_t pid, const Bytes& section);
    // Sections back to back, several in a packet and across packets.
    TransportStreamBuilder& add_packed_sections(uint16_t pid, const std::vector<Bytes>& sections);
    // A packet of payload bytes (value fill), as video or audio would be.
    TransportStreamBuilder& add_payload(uint16_t pid, uint8_t fill = 0xAA, bool unit_start = false);
    // An adaptation-only packet whose PCR puts this packet at bit_rate.
    TransportStreamBuilder& add_pcr(uint16_t pid, uint64_t bit_rate);
    TransportStreamBuilder& add_null_packets(size_t count);
    // A raw 188-byte packet as given (counter left alone).
    TransportStreamBuilder& add_raw(const Bytes& packet);

    size_t get_packet_count() const { return data.size() / 188; }
    const Bytes& get_bytes() const { return data; }
    void save(const std::string& path) const;

private:
    void add_packet(uint16_t pid, bool unit_start, const uint8_t* payload, size_t length);
    uint8_t next_counter(uint16_t pid);

    Bytes data;
    uint8_t counters[8192] = {};
};

// Reads the PID of a packet, and checks its sync byte.
uint16_t packet_pid(const uint8_t* packet);

#endif
