#include "core/exception.h"
#include "dvb/buffer.h"
#include "dvb/crc32.h"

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
