#include "table_versions.h"

#include "mpeg_crc.h"
#include "stream_file.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// A section as the offsets of its bytes in the file: sections cross packets.
struct Section
{
    const uint8_t* file;
    std::vector<size_t> offsets;

    uint8_t operator[](size_t i) const { return file[offsets[i]]; }
    size_t size() const { return offsets.size(); }
    size_t declared_length() const { return 3 + ((((*this)[1] & 0x0F) << 8) | (*this)[2]); }
    uint16_t pid() const
    {
        const uint8_t* packet = file + offsets[0] / TS_PACKET_SIZE * TS_PACKET_SIZE;
        return ((packet[1] & 0x1F) << 8) | packet[2];
    }
    int version() const { return ((*this)[5] >> 1) & 0x1F; }
};
using Handler = std::function<void(const Section&)>;

struct PidState
{
    bool decided = false;
    bool pes = false;
    bool assembling = false;
    Section section;
};

void feed(PidState& state, size_t from, size_t to, bool starts, const Handler& handler)
{
    Section& section = state.section;
    while (from < to)
    {
        if (!state.assembling)
        {
            if (!starts || section.file[from] == 0xFF)
            {
                return;  // stuffing to the end of the packet
            }
            state.assembling = true;
            section.offsets.clear();
        }
        section.offsets.push_back(from++);
        if (section.size() >= 3 && section.size() == section.declared_length())
        {
            handler(section);
            state.assembling = false;
            starts = true;  // the next section may follow at once
        }
    }
}

// Every section on a PID that carries no PES packets.
void for_each_section(const StreamFile& file, const Handler& handler)
{
    std::map<uint16_t, PidState> states;
    const uint8_t* data = file.get_packet(0);
    for (size_t i = 0; i < file.get_packet_count(); i++)
    {
        const uint8_t* packet = file.get_packet(i);
        uint16_t pid = ((packet[1] & 0x1F) << 8) | packet[2];
        size_t start = 4 + ((packet[3] & 0x20) ? 1 + packet[4] : 0);
        if (pid == 0x1FFF || !(packet[3] & 0x10) || start >= TS_PACKET_SIZE)
        {
            continue;
        }
        PidState& state = states[pid];
        state.section.file = data;
        size_t payload = i * TS_PACKET_SIZE + start;
        size_t end = (i + 1) * TS_PACKET_SIZE;
        bool unit_start = (packet[1] & 0x40) != 0;
        if (unit_start && !state.decided)
        {
            state.decided = true;
            state.pes = end - payload >= 3 && data[payload] == 0 && data[payload + 1] == 0 && data[payload + 2] == 1;
        }
        if (state.pes || !state.decided)
        {
            continue;
        }
        if (!unit_start)
        {
            feed(state, payload, end, false, handler);
            continue;
        }
        size_t first = payload + 1 + data[payload];
        feed(state, payload + 1, std::min(first, end), false, handler);
        state.assembling = false;
        feed(state, first, end, true, handler);
    }
}

bool has_version(const Section& section)
{
    if (section.size() < 12 || !(section[1] & 0x80))
    {
        return false;
    }
    uint8_t table_id = section[0];
    return table_id <= 0x02 || table_id == 0x40 || table_id == 0x41 || table_id == 0x42 || table_id == 0x46
        || table_id == 0x4A || (table_id >= 0x4E && table_id <= 0x6F);
}

using Key = std::tuple<uint16_t, uint8_t, uint16_t>;  // PID, table_id, extension
using Versions = std::map<Key, std::map<int, std::set<std::string>>>;  // the contents of each version

Key key_of(const Section& section)
{
    return Key(section.pid(), section[0], (section[3] << 8) | section[4]);
}

Versions versions_of(const StreamFile& file)
{
    Versions versions;
    for_each_section(file, [&](const Section& section) {
        if (has_version(section))
        {
            std::string content;
            for (size_t i = 0; i < section.size(); i++)
            {
                content.push_back((char)section[i]);
            }
            versions[key_of(section)][section.version()].insert(content);
        }
    });
    return versions;
}

// 0 when next repeats no version of previous with other content, else the
// smallest step that leaves every version previous used.
int step_for(const std::map<int, std::set<std::string>>& next, const std::map<int, std::set<std::string>>& previous)
{
    bool clash = false;
    for (const auto& version : next)
    {
        auto found = previous.find(version.first);
        clash = clash || (found != previous.end() && found->second != version.second);
    }
    if (!clash)
    {
        return 0;
    }
    for (int step = 1; step < 32; step++)
    {
        bool free = true;
        for (const auto& version : next)
        {
            free = free && previous.count((version.first + step) % 32) == 0;
        }
        if (free)
        {
            return step;
        }
    }
    return 1;
}

}

void raise_table_versions(StreamFile& next, const StreamFile& previous_file)
{
    Versions previous = versions_of(previous_file);
    std::map<Key, int> steps;
    for (const auto& table : versions_of(next))
    {
        auto found = previous.find(table.first);
        if (found != previous.end())
        {
            steps[table.first] = step_for(table.second, found->second);
        }
    }
    uint8_t* data = next.get_mutable_packet(0);
    for_each_section(next, [&](const Section& section) {
        auto step = has_version(section) ? steps.find(key_of(section)) : steps.end();
        if (step == steps.end() || step->second == 0)
        {
            return;
        }
        int version = (section.version() + step->second) % 32;
        data[section.offsets[5]] = (uint8_t)((section[5] & 0xC1) | (version << 1));
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 4 < section.size(); i++)
        {
            bytes.push_back(section[i]);
        }
        uint32_t crc = mpeg_crc32(bytes.data(), bytes.size());
        for (size_t i = 0; i < 4; i++)
        {
            data[section.offsets[section.size() - 4 + i]] = (uint8_t)(crc >> (24 - 8 * i));
        }
    });
}
