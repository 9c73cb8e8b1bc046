#include "core/exception.h"
#include "dvb/buffer.h"
#include "dvb/crc32.h"
#include "dvb/section_cursor.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{

// The definition, one bit at a time.
uint32_t bitwise_crc32(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; i++)
    {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; bit++)
        {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

} // namespace

TEST(Crc32, CheckValueOverDigits)
{
    const char* digits = "123456789";
    EXPECT_EQ(0x0376E6E7u, crc32(reinterpret_cast<const uint8_t*>(digits), strlen(digits)));
}

// Several bytes a step: every length and start, so each tail and alignment
// is covered.
TEST(Crc32, EqualsTheBitwiseDefinitionForEveryLengthAndStart)
{
    uint8_t bytes[80];
    uint32_t state = 12345;
    for (uint8_t& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    for (size_t start = 0; start < 8; start++)
    {
        for (size_t length = 0; start + length <= sizeof(bytes); length++)
        {
            ASSERT_EQ(bitwise_crc32(bytes + start, length), crc32(bytes + start, length))
                << start << " " << length;
        }
    }
}

TEST(Buffer, ReadsBigEndianBitFieldsAndRefusesOutOfRange)
{
    Buffer buffer;
    buffer.set_length(3);
    const uint8_t bytes[] = {0xB0, 0x0D, 0xFF};
    memcpy(buffer.get_buffer(), bytes, sizeof(bytes));
    EXPECT_EQ(0xB0u, buffer.get_bits(0, 8));
    EXPECT_EQ(0xDFFu, buffer.get_bits(1, 4, 12));
    EXPECT_EQ(0x00Du, buffer.get_bits(0, 4, 12));
    EXPECT_EQ(0x1u, buffer.get_bits(0, 1));
    EXPECT_EQ(0xFFu, buffer.get_bits(2, 0, 8));
    EXPECT_THROW(buffer.get_bits(2, 1, 8), Exception);
    EXPECT_THROW(buffer.get_bits(3, 0, 1), Exception);
    EXPECT_THROW(buffer.get_bits(0, 0, 33), Exception);
    EXPECT_THROW(buffer[3], Exception);
    // Positions that wrap around in 32-bit arithmetic stay outside.
    EXPECT_THROW(buffer.get_bits(0x20000000u, 0, 8), Exception);
    EXPECT_THROW(buffer.get_bits(0, 0xFFFFFFF8u, 16), Exception);
    // Byte ranges are checked the same way.
    EXPECT_EQ(buffer.get_buffer() + 1, buffer.get_range(1, 2));
    EXPECT_NO_THROW(buffer.get_range(3, 0));
    EXPECT_THROW(buffer.get_range(2, 2), Exception);
    EXPECT_THROW(buffer.get_range(0xFFFFFFFFu, 2), Exception);
}

// A cursor only narrows: an inner range never reaches past its outer one,
// even where the buffer itself goes on.
TEST(SectionCursor, InnerRangesStayInsideTheirOuterRange)
{
    Buffer buffer;
    buffer.set_length(8);
    for (int i = 0; i < 8; i++)
    {
        buffer.get_buffer()[i] = static_cast<uint8_t>(i);
    }
    EXPECT_THROW(SectionCursor(buffer, 0, 9), Exception);
    EXPECT_THROW(SectionCursor(buffer, 5, 4), Exception);
    SectionCursor outer(buffer, 1, 6);
    SectionCursor inner = outer.take(3, "inner");
    EXPECT_EQ(4u, outer.get_position());
    EXPECT_EQ(3u, inner.get_byte(2));
    EXPECT_EQ(buffer.get_buffer() + 2, inner.get_range(1, 2));
    EXPECT_THROW(inner.get_byte(3), Exception);
    EXPECT_THROW(inner.get_range(1, 3), Exception);
    EXPECT_THROW(outer.take(3, "beyond"), Exception);
    EXPECT_EQ("beyond of 3 bytes at byte 4 reaches beyond byte 6",
              [&] { try { outer.advance(3, "beyond"); } catch (const Exception& e) { return e.what().raw(); }
                    return std::string("no exception"); }());
    outer.advance(2, "rest");
    EXPECT_TRUE(outer.at_end());
}

TEST(Buffer, SetLengthKeepsContentsOnlyForTheSameLength)
{
    Buffer buffer;
    buffer.set_length(2);
    buffer.get_buffer()[0] = 0x47;
    buffer.set_length(2);
    EXPECT_EQ(0x47, buffer[0]);
    buffer.set_length(0);
    EXPECT_EQ(nullptr, buffer.get_buffer());
    EXPECT_THROW(buffer[0], Exception);
}
