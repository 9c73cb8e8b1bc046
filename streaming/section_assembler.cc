#include "streaming/section_assembler.h"

#include <algorithm>

namespace {

const size_t PACKET_SIZE = 188;
const size_t HEADER_SIZE = 3;
// section_length has 12 bits: 4093 bytes after the header at most.
const size_t MAXIMUM_SECTION_SIZE = HEADER_SIZE + 4093;

}

void SectionAssembler::add(const uint8_t* packet, const SectionHandler& handler)
{
    const bool transport_error = (packet[1] & 0x80) != 0;
    const bool unit_start = (packet[1] & 0x40) != 0;
    const int adaptation = (packet[3] >> 4) & 0x03;
    const int counter = packet[3] & 0x0F;
    if (transport_error)
    {
        collecting = false;
        last_counter = -1;
        return;
    }
    if ((adaptation & 0x01) == 0)
    {
        return;
    }
    if (counter == last_counter)
    {
        return; // a repeated packet carries nothing new
    }
    if (last_counter != -1 && counter != ((last_counter + 1) & 0x0F))
    {
        collecting = false;
    }
    last_counter = counter;

    size_t position = 4;
    if (adaptation & 0x02)
    {
        position += 1 + packet[4];
    }
    if (position >= PACKET_SIZE)
    {
        collecting = false;
        return;
    }
    if (!unit_start)
    {
        if (collecting)
        {
            append(packet + position, PACKET_SIZE - position, handler);
        }
        return;
    }
    const size_t pointer = packet[position++];
    if (position + pointer > PACKET_SIZE)
    {
        collecting = false;
        return;
    }
    if (collecting)
    {
        append(packet + position, pointer, handler);
        // What the pointer skips ends the old section, complete or not.
        collecting = false;
    }
    position += pointer;
    start_section(packet + position, PACKET_SIZE - position, handler);
}

void SectionAssembler::start_section(const uint8_t* data, size_t length, const SectionHandler& handler)
{
    size_t position = 0;
    // A table_id of 0xFF is stuffing up to the end of the packet.
    while (position < length && data[position] != 0xFF)
    {
        section.clear();
        collecting = true;
        position += append(data + position, length - position, handler);
        if (collecting)
        {
            return; // goes on in the next packet
        }
    }
}

size_t SectionAssembler::append(const uint8_t* data, size_t length, const SectionHandler& handler)
{
    size_t taken = 0;
    if (section.size() < HEADER_SIZE)
    {
        taken = std::min(length, HEADER_SIZE - section.size());
        section.insert(section.end(), data, data + taken);
        if (section.size() < HEADER_SIZE)
        {
            return taken;
        }
    }
    const size_t total = HEADER_SIZE + (((section[1] & 0x0F) << 8) | section[2]);
    if (total > MAXIMUM_SECTION_SIZE)
    {
        collecting = false;
        return length;
    }
    const size_t more = std::min(length - taken, total - section.size());
    section.insert(section.end(), data + taken, data + taken + more);
    taken += more;
    if (section.size() == total)
    {
        collecting = false;
        handler(section);
    }
    return taken;
}
