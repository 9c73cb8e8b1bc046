#include "section_assembler.h"

namespace
{

const size_t MAX_SECTION = 4096;

}

void SectionAssembler::reset()
{
    pending.clear();
    assembling = false;
    last_counter = -1;
}

void SectionAssembler::add_packet(const uint8_t* packet, const Handler& handler)
{
    if ((packet[1] & 0x80) || !(packet[3] & 0x10))
    {
        return;  // transport error or no payload
    }
    int counter = packet[3] & 0x0F;
    if (last_counter >= 0)
    {
        int step = (counter - last_counter) & 0x0F;
        if (step == 0)
        {
            return;  // a repeated packet
        }
        if (step != 1)
        {
            pending.clear();
            assembling = false;
        }
    }
    last_counter = counter;
    size_t offset = 4;
    if (packet[3] & 0x20)
    {
        offset += 1 + packet[4];
    }
    if (offset >= 188)
    {
        return;
    }
    const uint8_t* payload = packet + offset;
    size_t length = 188 - offset;
    if (!(packet[1] & 0x40))
    {
        if (assembling)
        {
            append(payload, length, handler);
        }
        return;
    }
    size_t pointer = payload[0];
    if (pointer + 1 > length)
    {
        pending.clear();
        assembling = false;
        return;
    }
    if (assembling)
    {
        append(payload + 1, pointer, handler);
    }
    pending.clear();
    assembling = true;
    append(payload + 1 + pointer, length - 1 - pointer, handler);
}

void SectionAssembler::append(const uint8_t* data, size_t length, const Handler& handler)
{
    pending.insert(pending.end(), data, data + length);
    size_t start = 0;
    while (assembling && pending.size() - start >= 3)
    {
        if (pending[start] == 0xFF)
        {
            assembling = false;  // stuffing up to the next unit start
            break;
        }
        size_t section_length = 3 + (((pending[start + 1] & 0x0F) << 8) | pending[start + 2]);
        if (section_length > MAX_SECTION)
        {
            assembling = false;
            break;
        }
        if (pending.size() - start < section_length)
        {
            break;
        }
        handler(&pending[start], section_length);
        start += section_length;
    }
    if (!assembling)
    {
        pending.clear();
    }
    else
    {
        pending.erase(pending.begin(), pending.begin() + start);
    }
}
