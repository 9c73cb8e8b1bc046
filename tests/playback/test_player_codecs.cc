#include "dvb/buffer.h"
#include "dvb/crc32.h"
#include "playback/player_codecs.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A PMT of program 1 whose entries are (stream_type, PID, descriptors).
struct Entry
{
    uint8_t type;
    int pid;
    std::vector<uint8_t> descriptors;
};

void load(MpegStream& stream, const std::vector<Entry>& entries)
{
    std::vector<uint8_t> section = {0x02, 0xB0, 0x00, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00};
    for (const Entry& entry : entries)
    {
        section.insert(section.end(), {entry.type, uint8_t(0xE0 | entry.pid >> 8), uint8_t(entry.pid), 0xF0,
                                       uint8_t(entry.descriptors.size())});
        section.insert(section.end(), entry.descriptors.begin(), entry.descriptors.end());
    }
    const size_t length = section.size() + 4 - 3;
    section[2] = uint8_t(length);
    const uint32_t crc = crc32(section.data(), section.data() + section.size());
    section.insert(section.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    Buffer buffer;
    buffer.set_length(static_cast<int>(section.size()));
    std::copy(section.begin(), section.end(), buffer.get_buffer());
    stream.set_pmt(buffer, false);
}

TEST(PlayerCodecs, OnlySoundWithoutDecoderIsReported)
{
    crc32_init();
    const std::vector<uint8_t> ac4 = {0x7F, 0x02, 0x15, 0x00};
    const std::vector<uint8_t> eac3 = {0x7A, 0x01, 0x00};
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        const char* text;
    };
    const Case cases[] = {
        {"HEVC with AC-4 only", {{0x24, 0x100, {}}, {0x06, 0x101, ac4}},
         "The player cannot decode the sound of this channel (AC-4)"},
        {"HEVC with AC-4 and E-AC-3", {{0x24, 0x100, {}}, {0x06, 0x101, ac4}, {0x06, 0x102, eac3}}, ""},
        {"HEVC with AAC", {{0x24, 0x100, {}}, {0x0F, 0x101, {}}}, ""},
        {"picture alone", {{0x24, 0x100, {}}}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MpegStream stream;
        load(stream, c.entries);
        EXPECT_EQ(c.text, get_undecodable_text(stream));
    }
}

}
