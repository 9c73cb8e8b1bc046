#include <gtest/gtest.h>

#include "core/exception.h"
#include "dvb/atsc_huffman_tables.h"
#include "dvb/text_decoding.h"
#include "section_test_support.h"

namespace
{

std::string segment(const Bytes& bytes, int* result = nullptr)
{
    std::string output;
    const int r = decode_segment(bytes.data(), bytes.size(), output);
    if (result != nullptr)
    {
        *result = r;
    }
    return output;
}

// Bits of the path to character c in one block's tree; empty if absent.
bool find_path(const uint8_t* block, unsigned int node, unsigned int c, std::vector<int>& path)
{
    for (int bit = 0; bit < 2; bit++)
    {
        const uint8_t entry = block[node * 2 + bit];
        path.push_back(bit);
        if ((entry & 0x80) ? (entry & 0x7F) == c : find_path(block, entry, c, path))
        {
            return true;
        }
        path.pop_back();
    }
    return false;
}

// The code of c after the character block, escaped when that context's
// tree lacks it.
void append_code(std::vector<int>& bits, const uint8_t* table, unsigned int block, unsigned int c)
{
    const uint8_t* tree = table + block * ATSC_HUFFMAN_BLOCK_SIZE;
    if (!find_path(tree, 0, c, bits))
    {
        EXPECT_TRUE(find_path(tree, 0, 27, bits));
        for (int i = 7; i >= 0; i--)
        {
            bits.push_back((c >> i) & 1);
        }
    }
}

// An order-1 encoder over the same trees: the decoder must invert it for
// every context the text walks.
Bytes huffman_encode(const std::string& text, const uint8_t* table, bool terminate)
{
    std::vector<int> bits;
    unsigned int block = 0;
    auto emit = [&](unsigned int c)
    {
        append_code(bits, table, block, c);
        block = c;
    };
    for (unsigned char c : text)
    {
        emit(c);
    }
    if (terminate)
    {
        emit(0);
    }
    Bytes bytes((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); i++)
    {
        bytes[i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
    }
    return bytes;
}

std::string huffman(const Bytes& bytes, const uint8_t* table, int* result = nullptr)
{
    std::string output;
    const int r = decode_huffman(bytes.data(), bytes.size(), output, table);
    if (result != nullptr)
    {
        *result = r;
    }
    return output;
}

} // namespace

// Vectors published with another project's ATSC decoder, compressed with the
// program title table.
TEST(DecodeHuffman, MatchesIndependentVectors)
{
    EXPECT_EQ("Paper Crafting", huffman({0xF1, 0xE7, 0xDF, 0x94, 0x2B, 0x60, 0xD7, 0x00},
                                        atsc_huffman_title_table));
    EXPECT_EQ("Rocky V", huffman({0xD3, 0x86, 0x32, 0x58}, atsc_huffman_title_table));
}

TEST(DecodeHuffman, RoundTripsThroughBothTables)
{
    const std::string texts[] = {
        "The Late Show With David Letterman",
        "NOVA: Secrets of the Mind (2001); \"Quiz\" #42 & more... {~|}",
        "lowercase 0123456789 zebra QUIXOTIC",
    };
    for (const uint8_t* table : {atsc_huffman_title_table, atsc_huffman_description_table})
    {
        for (const std::string& text : texts)
        {
            int result = 1;
            EXPECT_EQ(text, huffman(huffman_encode(text, table, true), table, &result));
            EXPECT_EQ(0, result);
        }
    }
}

TEST(DecodeHuffman, EndsWhereTheBitsEnd)
{
    // Cut inside a tree walk: what was decoded so far, no error.
    int result = 1;
    const std::string partial = huffman({0xF1, 0xE7, 0xDF}, atsc_huffman_title_table, &result);
    EXPECT_EQ(0, result);
    EXPECT_FALSE(partial.empty());
    EXPECT_EQ(0u, std::string("Paper Crafting").find(partial));

    // A character, an escape, then 8-bit characters: 0xE9 and 0xE8 come
    // out as UTF-8 and literal reading goes on until 'A'; the tree after 'A'
    // then carries the terminating 0. The leading character is chosen so
    // that the escaped characters do not start on a byte boundary.
    std::vector<int> bits;
    std::string lead;
    for (char c : std::string("RPTSCM"))
    {
        bits.clear();
        append_code(bits, atsc_huffman_title_table, 0, c);
        ASSERT_TRUE(find_path(atsc_huffman_title_table + c * ATSC_HUFFMAN_BLOCK_SIZE, 0, 27, bits));
        lead = std::string(1, c);
        if (bits.size() % 8 != 0)
        {
            break;
        }
    }
    const size_t escape_end = bits.size();
    ASSERT_NE(0u, escape_end % 8);
    for (unsigned int c : {0xE9u, 0xE8u, unsigned('A')})
    {
        for (int i = 7; i >= 0; i--)
        {
            bits.push_back((c >> i) & 1);
        }
    }
    append_code(bits, atsc_huffman_title_table, 'A', 0);
    auto pack = [](const std::vector<int>& bits, size_t count)
    {
        Bytes bytes((count + 7) / 8, 0);
        for (size_t i = 0; i < count; i++)
        {
            bytes[i / 8] |= static_cast<uint8_t>(bits[i] << (7 - i % 8));
        }
        return bytes;
    };
    EXPECT_EQ(lead + "\xC3\xA9\xC3\xA8" "A", huffman(pack(bits, bits.size()), atsc_huffman_title_table, &result));
    EXPECT_EQ(0, result);
    // Bytes that end inside the second escaped character: -1, and what was
    // decoded before stays.
    const size_t cut = (escape_end + 8 + 8) / 8 * 8;
    EXPECT_EQ(lead + "\xC3\xA9", huffman(pack(bits, cut), atsc_huffman_title_table, &result));
    EXPECT_EQ(-1, result);
}

TEST(DecodeSegment, ModesAndCompressionTypes)
{
    int result = 0;
    EXPECT_EQ("Hi", segment({0x00, 0x00, 2, 'H', 'i'}, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ("\xC5\x81", segment({0x00, 0x01, 1, 0x41}));            // U+0141
    EXPECT_EQ("\xE3\x8F\xBF", segment({0x00, 0x33, 1, 0xFF}));        // U+33FF
    EXPECT_EQ("ab", segment({0x00, 0x00, 4, 'a', 'b', 0x00, 'c'}));    // a NUL ends it
    EXPECT_EQ("\xC5\xA1\xC4\x80", segment({0x00, 0x01, 2, 0x61, 0x00}));    // U+0161, U+0100
    EXPECT_EQ("Rocky V", segment({0x01, 0x00, 4, 0xD3, 0x86, 0x32, 0x58}));
    const Bytes unsupported[] = {
        {0x00, 0x34, 1, 'a'}, {0x00, 0x3E, 1, 'a'}, {0x00, 0x3F, 2, 0, 'a'},
        {0x03, 0x00, 1, 'a'}, {0x01, 0x01, 1, 'a'},
    };
    for (const Bytes& bytes : unsupported)
    {
        EXPECT_EQ("", segment(bytes, &result));
        EXPECT_EQ(-1, result);
    }
    EXPECT_THROW(segment({0x00, 0x00, 3, 'a'}), Exception);
    EXPECT_THROW(segment({0x00, 0x00}), Exception);
}

TEST(DecodeMultipleString, JoinsStringsAndSegmentsInOrder)
{
    const Bytes title = huffman_encode("Rocky V", atsc_huffman_title_table, true);
    const Bytes structure = join({
        {2},                                                   // number_strings
        {'e', 'n', 'g', 2},                                    // two segments
        {0x00, 0x00, 6, 'M', 'o', 'v', 'i', 'e', ' '},
        {0x01, 0x00, static_cast<uint8_t>(title.size())}, title,
        {'s', 'p', 'a', 2},
        {0x00, 0x3F, 2, 0x00, 'x'},                            // UTF-16: skipped
        {0x00, 0x00, 2, ' ', '!'},
    });
    Glib::ustring target = ">";
    EXPECT_EQ(structure.size(), decode_multiple_string(target, structure.data(), structure.size()));
    EXPECT_EQ(">Movie Rocky V !", target.raw());

    for (size_t n = 0; n < structure.size(); n++)
    {
        Glib::ustring cut;
        EXPECT_THROW(decode_multiple_string(cut, structure.data(), n), Exception) << n;
    }
}
