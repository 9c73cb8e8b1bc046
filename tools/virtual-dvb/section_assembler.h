#ifndef QUIVA_VIRTUAL_DVB_SECTION_ASSEMBLER_H
#define QUIVA_VIRTUAL_DVB_SECTION_ASSEMBLER_H

#include <cstdint>
#include <functional>
#include <vector>

// Rebuilds sections from the packets of one PID as the kernel's software
// demux does: pointer field, several sections per packet, sections across
// packets, 0xFF stuffing, and a continuity error drops the partial section.
class SectionAssembler
{
public:
    using Handler = std::function<void(const uint8_t* section, size_t length)>;

    void reset();
    void add_packet(const uint8_t* packet, const Handler& handler);

private:
    void append(const uint8_t* data, size_t length, const Handler& handler);

    std::vector<uint8_t> pending;
    bool assembling = false;
    int last_counter = -1;
};

#endif
