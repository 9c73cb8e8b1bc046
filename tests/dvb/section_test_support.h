#ifndef QUIVA_TESTS_DVB_SECTION_TEST_SUPPORT_H
#define QUIVA_TESTS_DVB_SECTION_TEST_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "core/exception.h"
#include "dvb/buffer.h"
#include "dvb/crc32.h"
#include "dvb/section_parser.h"

// Byte-level builders for hand-made sections: each vector in a test reads as
// its fields in order, with the decode beside it.
typedef std::vector<uint8_t> Bytes;

inline Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes result;
    for (const Bytes& part : parts)
    {
        result.insert(result.end(), part.begin(), part.end());
    }
    return result;
}

inline Bytes u16(unsigned int value)
{
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// A 12-bit length behind four reserved bits set to 1.
inline Bytes length12(size_t value)
{
    return {static_cast<uint8_t>(0xF0 | (value >> 8)), static_cast<uint8_t>(value)};
}

// The 12-bit length of content, then content.
inline Bytes with_length12(const Bytes& content)
{
    return join({length12(content.size()), content});
}

// A DVB string: length byte, then the bytes as given.
inline Bytes text(const std::string& value)
{
    Bytes result{static_cast<uint8_t>(value.size())};
    for (char c : value)
    {
        result.push_back(static_cast<uint8_t>(c));
    }
    return result;
}

inline Bytes descriptor(uint8_t tag, const Bytes& body)
{
    return join({{tag, static_cast<uint8_t>(body.size())}, body});
}

// table_id, section_length (syntax indicator set), the body from byte 3 on,
// then a correct CRC_32.
inline Bytes section(uint8_t table_id, const Bytes& body)
{
    crc32_init();
    const size_t section_length = body.size() + 4;
    Bytes result = join({{table_id, static_cast<uint8_t>(0xB0 | (section_length >> 8)),
                          static_cast<uint8_t>(section_length)}, body});
    const uint32_t crc = crc32(result.data(), result.size());
    result.push_back(static_cast<uint8_t>(crc >> 24));
    result.push_back(static_cast<uint8_t>(crc >> 16));
    result.push_back(static_cast<uint8_t>(crc >> 8));
    result.push_back(static_cast<uint8_t>(crc));
    return result;
}

inline void load(Buffer& buffer, const Bytes& bytes)
{
    buffer.set_length(static_cast<int>(bytes.size()));
    if (!bytes.empty())
    {
        memcpy(buffer.get_buffer(), bytes.data(), bytes.size());
    }
}

// The message of the Exception that action throws; "no exception" when it
// returns.
template <typename Action>
std::string exception_message(Action action)
{
    try
    {
        action();
    }
    catch (const Exception& e)
    {
        return e.what();
    }
    return "no exception";
}

// Runs parse(buffer) and reports whether it threw Exception; any other
// exception escapes and fails the test.
template <typename Parse>
bool parse_throws(const Bytes& bytes, Parse parse)
{
    Buffer buffer;
    load(buffer, bytes);
    try
    {
        parse(buffer);
    }
    catch (const Exception&)
    {
        return true;
    }
    return false;
}

// Every prefix of a valid section, with its section_length made to match,
// either parses or throws Exception; it never reads outside the buffer
// (which the ASan build of the fuzz targets checks) and never yields more
// records than the whole section. count(buffer) parses and returns the
// number of records.
template <typename Count>
void expect_truncations_safe(const Bytes& whole, Count count)
{
    Buffer full;
    load(full, whole);
    const size_t expected = count(full);
    for (size_t n = 0; n < whole.size(); n++)
    {
        Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
        if (n >= 3)
        {
            cut[1] = static_cast<uint8_t>((cut[1] & 0xF0) | ((n - 3) >> 8));
            cut[2] = static_cast<uint8_t>(n - 3);
        }
        Buffer buffer;
        load(buffer, cut);
        try
        {
            EXPECT_LE(count(buffer), expected) << "prefix of " << n << " bytes";
        }
        catch (const Exception&)
        {
        }
    }
}

// A counting parse for the checks above: parse into a fresh record, then
// size(record).
template <typename Record, typename Size>
auto counting(SectionParser& parser, void (SectionParser::*parse)(const Buffer&, Record&), Size size)
{
    return [&parser, parse, size](const Buffer& buffer)
    {
        Record record;
        (parser.*parse)(buffer, record);
        return static_cast<size_t>(size(record));
    };
}

// Setting any of the given length bytes to 0xFF must throw Exception.
template <typename Parse>
void expect_corrupt_lengths_rejected(const Bytes& whole, std::initializer_list<size_t> offsets, Parse parse)
{
    ASSERT_FALSE(parse_throws(whole, parse));
    for (size_t offset : offsets)
    {
        Bytes corrupt = whole;
        corrupt.at(offset) = 0xFF;
        EXPECT_TRUE(parse_throws(corrupt, parse)) << "length byte at " << offset;
    }
}

// Sets TZ for the life of the object.
class ScopedZone
{
public:
    explicit ScopedZone(const char* zone)
    {
        const char* tz = getenv("TZ");
        had_tz = tz != nullptr;
        saved = tz ? tz : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone()
    {
        if (had_tz)
        {
            setenv("TZ", saved.c_str(), 1);
        }
        else
        {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::string saved;
    bool had_tz;
};

// The broadcast time scale depends on libc's timezone, which is 0 on a
// machine set to UTC; tests of start times run in a zone with an offset so
// that a forgotten offset shows.
class OffsetTimeZone : public ::testing::Test
{
protected:
    static constexpr long OFFSET = 5 * 3600; // west of UTC, no summer time

    ScopedZone zone{"EST5"};
};

#endif
