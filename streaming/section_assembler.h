#ifndef QUIVA_STREAMING_SECTION_ASSEMBLER_H
#define QUIVA_STREAMING_SECTION_ASSEMBLER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Puts the PSI sections of one PID back together from its transport packets
// (ISO/IEC 13818-1, 2.4.4: pointer_field, sections spanning packets, several
// in one packet, 0xFF stuffing). A lost or damaged packet drops the section
// it was part of; the CRC is left to the reader of the section. Used by the
// frontend thread to watch a service's PMT while it streams.
class SectionAssembler
{
public:
    // Called with each complete section, table_id to CRC.
    typedef std::function<void(const std::vector<uint8_t>& section)> SectionHandler;

    // One 188-byte packet of the PID.
    void add(const uint8_t* packet, const SectionHandler& handler);

private:
    // Appends up to length bytes of the section in progress; returns how many
    // it took (all of them when the section turns out to be invalid).
    size_t append(const uint8_t* data, size_t length, const SectionHandler& handler);
    void start_section(const uint8_t* data, size_t length, const SectionHandler& handler);

    std::vector<uint8_t> section;
    bool collecting = false;
    int last_counter = -1;
};

#endif
