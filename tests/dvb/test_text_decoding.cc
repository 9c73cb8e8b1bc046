#include <thread>
#include <glib.h>
#include <gtest/gtest.h>

#include "core/exception.h"
#include "dvb/text_decoding.h"
#include "section_test_support.h"
#include "tests/support/log_capture.h"

namespace
{

Glib::ustring decode(const Bytes& text_bytes, const Glib::ustring& encoding, size_t* consumed = nullptr)
{
    const Bytes string = join({{static_cast<uint8_t>(text_bytes.size())}, text_bytes});
    Glib::ustring result;
    const size_t n = decode_dvb_text(result, string.data(), string.size(), encoding);
    if (consumed != nullptr)
    {
        *consumed = n;
    }
    return result;
}

} // namespace

TEST(DecodeText, CharacterTablesFollowThePrefixOrTheSetting)
{
    struct Case
    {
        const char* encoding;
        Bytes text;
        const char* expected;
    };
    const Case cases[] = {
        {"", {'I', 0xFD, 0xA4}, "I\xC3\xBD\xE2\x82\xAC"},           // no prefix: Latin-9
        {"", {0x05, 'I', 0xFD}, "I\xC4\xB1"},                        // ISO-8859-9, dotless i
        {"auto", {0x05, 'I', 0xFD}, "I\xC4\xB1"},
        {"ISO-8859-9", {0x05, 'I', 0xFD}, "I\xC4\xB1"},              // a prefix is read as one
        {"ISO-8859-1", {0x10, 0x00, 0x02, 0xB1}, "\xC4\x85"},        // its NUL is no end of text
        {"ISO-8859-1", {0x05, 'I', 0xFD}, "I\xC4\xB1"},
        {"ISO-8859-1", {'a', 0xA4}, "a\xC2\xA4"},                    // no prefix: the setting's table
        {"ISO-8859-1", {0x1E, 0xA4}, "\xC2\xA4"},                    // reserved: the setting's table
        {"ISO-8859-1", {0x00, 'a'}, "a"},
        {"ISO-8859-1", {0x11, 0x00, 'H'}, "H"},                      // UTF-16BE by its prefix
        {"", {0x01, 0xB0}, "\xD0\x90"},                              // ISO-8859-5, Cyrillic A
        {"", {0x0A, 0xA1}, "\xE1\xB8\x82"},                          // ISO-8859-14, B with dot
        {"", {0x0B, 0xA4}, "\xE2\x82\xAC"},                          // ISO-8859-15 after the byte
        {"", {0x10, 0x00, 0x02, 0xB1}, "\xC4\x85"},                  // ISO-8859-2, a ogonek
        {"", {0x10, 0x00, 0x0F, 0xA4}, "\xE2\x82\xAC"},              // part 15 by the default row
        {"", {0x11, 0x00, 'H', 0x8A, 0x9E}, "H\xE8\xAA\x9E"},        // UTF-16BE, U+8A9E intact
        {"", {0x14, 0x00, 'A'}, "A"},
        {"", {0x12, 0xB0, 0xA1}, "\xEA\xB0\x80"},                    // KS X 1001 (EUC-KR)
        {"", {0x13, 0xB0, 0xA1}, "\xE5\x95\x8A"},                    // GB-2312
        {"", {0x15, 'x', 0xC3, 0x8A}, "x\xC3\x8A"},                  // UTF-8: no byte filter
        {"", {0x1E, 'a'}, "a"},                                      // reserved: Latin-9 after it
        {"", {0x86, 'W', 'o', 'r', 'd', 0x87}, "Word"},              // emphasis codes dropped
        {"", {'a', 0x8A, 'b'}, "a\nb"},                              // CR/LF
        {"", {'a', 0x92, 'b'}, "a.b"},                               // other C1 codes
        {"", {0x15, 'a', 0xC2, 0x8A, 'b', 0xC2, 0x86}, "a\nb"},      // UTF-8 C1 after decoding
        {"", {0x11, 0x00, 'a', 0xE0, 0x8A, 0x00, 'b', 0xE0, 0x86}, "a\nb"},
        {"", {0x11, 0x00, 'a', 0x00, 0x8A, 0x00, 'b'}, "a\nb"},
        {"iso6937", {0xC2, 'e'}, "\xC3\xA9"},                        // no prefix: ISO/IEC 6937
        {"iso6937", {0x05, 0xC2, 'e'}, "\xC3\x82" "e"},               // a prefix names its table
        {"iso6937", {0x15, 0xC3, 0xA9}, "\xC3\xA9"},
        {"", {0x05}, ""},                                            // a prefix without text
        {"", {0x10, 0x00, 0x05}, ""},
        {"", {0x10, 0x00}, ""},
        {"", {0x15, 'a', 0x00, 'b'}, "a"},                           // a NUL ends the text
        {"", {0x01, 0xB0, 0x07, 0x0A, 0x9E, 0x00, 0xB1}, "\xD0\x90\n."}, // 8859-5: C0, LF, C1, NUL
        {"", {0x15, 'a', 0xF6, 0x86, 0x86, 0x86, 'b'},                  // beyond U+10FFFF
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
    };
    for (const Case& test : cases)
    {
        size_t consumed = 0;
        EXPECT_EQ(test.expected, decode(test.text, test.encoding, &consumed).raw())
            << "case " << (&test - cases);
        EXPECT_EQ(test.text.size() + 1, consumed);
    }
    size_t consumed = 0;
    EXPECT_EQ("", decode({}, "", &consumed));
    EXPECT_EQ(1u, consumed);
}

TEST(DecodeText, SecondByteOfTheThreeBytePrefixIsOnlyWarnedAbout)
{
    const std::string warning = "Second byte of code table id was not 0";
    {
        LogCapture log;
        EXPECT_EQ("\xC4\x85", decode({0x10, 0x00, 0x02, 0xB1}, "").raw());
        EXPECT_FALSE(log.contains(G_LOG_LEVEL_MESSAGE, warning));
    }
    for (const Bytes& text : {Bytes{0x10, 0x01, 0x02, 0xB1}, Bytes{0x10, 0x01}})
    {
        LogCapture log;
        EXPECT_EQ(text.size() > 2 ? "\xC4\x85" : "", decode(text, "").raw());
        EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, warning)) << text.size();
    }
}

// A text never costs more than itself: what cannot be decoded becomes
// U+FFFD, the rest stays, and nothing throws.
TEST(DecodeText, HostileTextsDecodeWhatTheyCan)
{
    struct Case
    {
        const char* what;
        const char* encoding;
        Bytes text;
        const char* expected;
    };
    const char* const R = "\xEF\xBF\xBD"; // U+FFFD
    const Case cases[] = {
        {"0x08 names ISO 8859-12, which does not exist", "", {0x08, 'A', 0xE0, 'b'}, "A\xEF\xBF\xBD" "b"},
        {"0x10 0x00 0x0C names it too", "", {0x10, 0x00, 0x0C, 'A', 0xE0}, "A\xEF\xBF\xBD"},
        {"ISO 8859-3 has no character at 0xA5", "", {0x10, 0x00, 0x03, 'a', 0xA5, 0xB1}, "a\xEF\xBF\xBD\xC4\xA7"},
        {"unknown set in the setting", "NO-SUCH-CHARSET", {'a', 0xFF, 'b'}, "a\xEF\xBF\xBD" "b"},
        {"invalid UTF-8 after 0x15", "", {0x15, 'a', 0xFF, 'b'}, "a\xEF\xBF\xBD" "b"},
        {"UTF-8 cut inside a character", "", {0x15, 'a', 0xC3}, "a\xEF\xBF\xBD"},
        {"invalid UTF-8 by the setting", "UTF-8", {'a', 0xFF}, "a\xEF\xBF\xBD"},
        {"odd-length UTF-16", "", {0x11, 0x00, 'a', 0x00}, "a\xEF\xBF\xBD"},
        {"lone high surrogate", "", {0x11, 0xD8, 0x00, 0x00, 'b'}, "\xEF\xBF\xBD" "b"},
        {"lone low surrogate", "", {0x11, 0xDC, 0x00, 0x00, 'b'}, "\xEF\xBF\xBD" "b"},
        {"high surrogate at the end", "", {0x11, 0x00, 'a', 0xD8, 0x3D}, "a\xEF\xBF\xBD"},
        {"a surrogate pair is one character", "", {0x11, 0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
        {"invalid EUC-KR bytes", "", {0x12, 'A', 0xFF, 'B'}, "A\xEF\xBF\xBD" "B"},
        {"two-byte character cut short", "ISO-2022-JP", {0x1B, '$', 'B', 0x30}, "\xEF\xBF\xBD"},
        {"0x1F: compressed, not decodable", "", {0x1F, 0x01, 'a', 'b'}, ""},
        {"C0 controls in a single-byte text", "", {'a', 0x01, 0x1B, 'b', 0x0A, 'c'}, "ab\nc"},
        {"C0 controls in UTF-8", "", {0x15, 'a', 0x07, 'b', 0x1F}, "ab"},
        {"C0 controls in UTF-16", "", {0x11, 0x00, 'a', 0x00, 0x1B, 0x00, 'b'}, "ab"},
        {"C0 controls in a set of the setting", "ISO-8859-2", {0x1C, 'a', 0x1D}, "a"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        size_t consumed = 0;
        Glib::ustring result;
        EXPECT_NO_THROW(result = decode(test.text, test.encoding, &consumed));
        EXPECT_EQ(test.expected, result.raw());
        EXPECT_TRUE(result.validate());
        EXPECT_EQ(test.text.size() + 1, consumed);
    }
    EXPECT_EQ(std::string(R) + R, decode({'a' | 0x80, 'b' | 0x80}, "NO-SUCH-CHARSET").raw());
}

TEST(DecodeText, EachBadCharacterSetIsReportedOncePerThread)
{
    LogCapture log;
    // A thread of its own, so that texts of earlier tests do not count.
    std::thread([] {
        decode({0x08, 'x', 0xE0}, "");
        decode({0x08, 'y', 0xE1}, "");
        decode({0x15, 'z', 0xFF}, "");
    }).join();
    EXPECT_EQ(1u, log.starting_with(G_LOG_LEVEL_MESSAGE, "A broadcast text in ISO-8859-12 ").size());
    EXPECT_EQ(1u, log.starting_with(G_LOG_LEVEL_MESSAGE, "A broadcast text in UTF-8 ").size());
    // Every failure is dumped at debug level, length byte included.
    EXPECT_EQ(3u, log.starting_with(G_LOG_LEVEL_DEBUG, "Failed to convert to UTF-8: ").size());
    EXPECT_EQ(2, log.count("Codeset: ISO-8859-12"));
    EXPECT_EQ(3, log.count("Length: 3"));
    EXPECT_EQ(1, log.count("text_buffer[2]\t= 0x78 'x'"));
    EXPECT_EQ(1, log.count("text_buffer[3]\t= 0xE1"));
    // Table code 0x1F has its own debug line and no failure.
    LogCapture compressed;
    EXPECT_EQ("", decode({0x1F, 0x02, 'a'}, "").raw());
    EXPECT_TRUE(compressed.contains(G_LOG_LEVEL_DEBUG,
        "Text with table code 0x1F (encoding_type_id 0x02) is not decodable"));
    EXPECT_TRUE(compressed.starting_with(G_LOG_LEVEL_DEBUG, "Failed to convert").empty());
}

TEST(DecodeText, StatefulConvertersStartEachTextAfresh)
{
    // Each string starts in the converter's initial state, even after a
    // failure left a stateful one shifted into its two-byte set.
    EXPECT_EQ("\xE4\xBA\x9C", decode({0x1B, '$', 'B', 0x30, 0x21}, "ISO-2022-JP").raw());
    EXPECT_EQ("\xEF\xBF\xBD", decode({0x1B, '$', 'B', 0x30}, "ISO-2022-JP").raw());
    EXPECT_EQ("ab", decode({'a', 'b'}, "ISO-2022-JP").raw());
    // The length byte may not reach beyond the bytes available.
    const Bytes cut = {5, 'a', 'b'};
    Glib::ustring target = "kept";
    EXPECT_THROW(decode_dvb_text(target, cut.data(), cut.size(), ""), Exception);
    EXPECT_THROW(decode_dvb_text(target, cut.data(), 0, ""), Exception);
    EXPECT_EQ("kept", target);
}

namespace
{

std::string iso6937(const Bytes& bytes)
{
    return decode_iso6937(bytes.data(), bytes.size()).raw();
}

// glibc's own ISO_6937 converter; empty when it refuses the bytes.
std::string glibc_iso6937(const Bytes& bytes)
{
    gsize written = 0;
    gchar* result = g_convert(reinterpret_cast<const gchar*>(bytes.data()), bytes.size(), "UTF-8",
                              "ISO_6937", nullptr, &written, nullptr);
    if (result == nullptr)
    {
        return "";
    }
    std::string text(result, written);
    g_free(result);
    return text;
}

} // namespace

TEST(DecodeIso6937, PairsSpacingMarksAndSingleBytes)
{
    EXPECT_EQ("\xC3\xA9", iso6937({0xC2, 0x65}));        // é
    EXPECT_EQ("\xC3\x84", iso6937({0xC8, 0x41}));        // Ä
    EXPECT_EQ("\xC2\xB4", iso6937({0xC2, 0x20}));        // acute accent alone
    EXPECT_EQ("ab", iso6937({'a', 'b', 0xC2}));          // a trailing mark is dropped
    EXPECT_EQ("ab", iso6937({'a', 0x8A, 0x05, 'b'}));    // controls, DVB's included, dropped
    EXPECT_EQ("", iso6937({0xC2, 'q'}));                 // no q with acute: both bytes go
    EXPECT_EQ("\xE2\x82\xAC", iso6937({0xA4}));          // EN 300 468's euro sign
    EXPECT_EQ("\xE2\x80\x94", iso6937({0xD0}));          // em dash
    EXPECT_EQ("\xC3\x90", iso6937({0xE2}));              // capital eth
    for (uint8_t unassigned : {0xA6, 0xD8, 0xD9, 0xDA, 0xDB, 0xE5})
    {
        EXPECT_EQ("", iso6937({unassigned})) << int(unassigned);
    }
}

// glibc's ISO_6937 tables are an independent source of the repertoire.
TEST(DecodeIso6937, RepertoireMatchesGlibc)
{
    unsigned int combinations = 0;
    for (unsigned int mark = 0xC0; mark <= 0xCF; mark++)
    {
        for (unsigned int base = 0x20; base < 0x80; base++)
        {
            const Bytes pair = {static_cast<uint8_t>(mark), static_cast<uint8_t>(base)};
            const std::string mine = iso6937(pair);
            combinations += mine.empty() ? 0 : 1;
            EXPECT_EQ(glibc_iso6937(pair), mine) << std::hex << mark << " " << base;
        }
    }
    EXPECT_EQ(165u, combinations);
    for (unsigned int c = 0xA0; c <= 0xFF; c++)
    {
        if ((c >= 0xC0 && c <= 0xCF) || c == 0xA4)
        {
            continue;
        }
        EXPECT_EQ(glibc_iso6937({static_cast<uint8_t>(c)}), iso6937({static_cast<uint8_t>(c)})) << std::hex << c;
    }
}
