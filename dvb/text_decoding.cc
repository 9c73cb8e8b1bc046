#include "dvb/text_decoding.h"

#include <algorithm>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/atsc_huffman_tables.h"
#include "dvb/iso6937_table.h"

void append_utf8(std::string& output, unsigned int code_point)
{
    char bytes[6];
    const int count = g_unichar_to_utf8(code_point, bytes);
    output.append(bytes, static_cast<size_t>(count));
}

bool decode_utf16be(std::string& output, const uint8_t* bytes, size_t count)
{
    bool clean = true;
    size_t i = 0;
    for (; i + 1 < count; i += 2)
    {
        const unsigned int unit = static_cast<unsigned int>(bytes[i]) << 8 | bytes[i + 1];
        if (unit == 0)
        {
            return clean;
        }
        if (unit < 0xD800 || unit > 0xDFFF)
        {
            append_utf8(output, unit);
            continue;
        }
        const unsigned int next = i + 3 < count ? static_cast<unsigned int>(bytes[i + 2]) << 8 | bytes[i + 3] : 0;
        if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF)
        {
            append_utf8(output, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            i += 2;
            continue;
        }
        append_utf8(output, REPLACEMENT_CHARACTER);
        clean = false;
    }
    if (i < count)
    {
        append_utf8(output, REPLACEMENT_CHARACTER); // an odd byte at the end
        clean = false;
    }
    return clean;
}

namespace
{

unsigned int find_combination(uint8_t mark, uint8_t base)
{
    const Iso6937Combination* begin = iso6937_combinations;
    const Iso6937Combination* end = iso6937_combinations + iso6937_combination_count;
    const Iso6937Combination* found = std::lower_bound(begin, end, Iso6937Combination{mark, base, 0},
        [](const Iso6937Combination& a, const Iso6937Combination& b)
        {
            return a.mark != b.mark ? a.mark < b.mark : a.base < b.base;
        });
    return found != end && found->mark == mark && found->base == base ? found->code_point : 0;
}

} // namespace

Glib::ustring decode_iso6937(const uint8_t* bytes, size_t count)
{
    std::string result;
    result.reserve(count);
    for (size_t i = 0; i < count; i++)
    {
        const uint8_t c = bytes[i];
        if ((c & 0x7F) < 0x20)
        {
            continue; // C0 and C1 controls, including DVB's own
        }
        if (c < 0x80)
        {
            result += static_cast<char>(c);
        }
        else if (c >= 0xC0 && c <= 0xCF)
        {
            if (i + 1 < count)
            {
                const unsigned int code_point = find_combination(c, bytes[++i]);
                if (code_point != 0)
                {
                    append_utf8(result, code_point);
                }
            }
        }
        else if (iso6937_high_characters[c - 0xA0] != 0)
        {
            append_utf8(result, iso6937_high_characters[c - 0xA0]);
        }
    }
    return result;
}

namespace
{

class BitReader
{
public:
    BitReader(const uint8_t* data, size_t count) : data(data), total(count * 8), position(0) {}

    bool at_end() const { return position >= total; }
    bool has(size_t bits) const { return position + bits <= total; }
    unsigned int read(unsigned int bits)
    {
        unsigned int value = 0;
        for (unsigned int i = 0; i < bits; i++, position++)
        {
            value = (value << 1) | ((data[position / 8] >> (7 - position % 8)) & 1);
        }
        return value;
    }

private:
    const uint8_t* data;
    size_t total;
    size_t position;
};

const unsigned int ESCAPE = 27;

// One walk from the root of block's tree; false when the bits run out first.
// The standard's tree after DEL (127) is a single node of two escapes.
bool walk_tree(BitReader& reader, const uint8_t* table, unsigned int block, unsigned int& character)
{
    unsigned int node = 0;
    for (;;)
    {
        if (reader.at_end())
        {
            return false;
        }
        const unsigned int bit = reader.read(1);
        if (block >= ATSC_HUFFMAN_BLOCKS)
        {
            character = ESCAPE;
            return true;
        }
        const uint8_t entry = table[block * ATSC_HUFFMAN_BLOCK_SIZE + node * 2 + bit];
        if (entry & 0x80)
        {
            character = entry & 0x7F;
            return true;
        }
        node = entry;
    }
}

enum class EscapeResult { ENDED, FAILED, RESUME };

// Literal 8-bit characters after an escape, until one hands back to the trees.
EscapeResult read_escaped(BitReader& reader, std::string& output, unsigned int& block)
{
    for (;;)
    {
        if (reader.at_end())
        {
            return EscapeResult::ENDED;
        }
        if (!reader.has(8))
        {
            return EscapeResult::FAILED;
        }
        const unsigned int c = reader.read(8);
        if (c == 0)
        {
            return EscapeResult::ENDED;
        }
        if (c >= 0x80)
        {
            output += static_cast<char>(0xC0 | c >> 6);
            output += static_cast<char>(0x80 | (c & 0x3F));
            continue;
        }
        if (c != ESCAPE)
        {
            output += static_cast<char>(c);
        }
        block = c;
        return EscapeResult::RESUME;
    }
}

} // namespace

int decode_huffman(const uint8_t* data, size_t count, std::string& output, const uint8_t* table)
{
    BitReader reader(data, count);
    unsigned int block = 0;
    for (;;)
    {
        unsigned int c = 0;
        if (!walk_tree(reader, table, block, c) || c == 0)
        {
            return 0;
        }
        if (c != ESCAPE)
        {
            output += static_cast<char>(c);
            block = c;
            continue;
        }
        const EscapeResult result = read_escaped(reader, output, block);
        if (result != EscapeResult::RESUME)
        {
            return result == EscapeResult::FAILED ? -1 : 0;
        }
    }
}

int decode_segment(const uint8_t* segment, size_t available, std::string& output)
{
    if (available < 3)
    {
        throw Exception(_("Segment header reaches beyond the string"));
    }
    const unsigned int compression_type = segment[0];
    const unsigned int mode = segment[1];
    const size_t number_bytes = segment[2];
    if (3 + number_bytes > available)
    {
        throw Exception(Glib::ustring::compose(
            _("Segment of %1 bytes reaches beyond the %2 bytes of its string"),
            number_bytes, available - 3));
    }
    const uint8_t* bytes = segment + 3;
    if (mode > 0x33)
    {
        return -1;
    }
    if (compression_type == 0)
    {
        for (size_t i = 0; i < number_bytes; i++)
        {
            const unsigned int code_point = mode * 256 + bytes[i];
            if (code_point == 0)
            {
                break; // a NUL ends the text, as in the compressed form
            }
            append_utf8(output, code_point);
        }
        return 0;
    }
    if (mode == 0 && compression_type == 0x01)
    {
        return decode_huffman(bytes, number_bytes, output, atsc_huffman_title_table);
    }
    if (mode == 0 && compression_type == 0x02)
    {
        return decode_huffman(bytes, number_bytes, output, atsc_huffman_description_table);
    }
    return -1;
}

size_t decode_multiple_string(Glib::ustring& target, const uint8_t* data, size_t available)
{
    if (available < 1)
    {
        throw Exception(_("Multiple string structure has no number_strings"));
    }
    const unsigned int number_strings = data[0];
    size_t position = 1;
    for (unsigned int i = 0; i < number_strings; i++)
    {
        if (position + 4 > available)
        {
            throw Exception(Glib::ustring::compose(
                _("String %1 of %2 reaches beyond the multiple string structure"), i + 1, number_strings));
        }
        const unsigned int number_segments = data[position + 3];
        position += 4; // ISO 639 code and number_segments
        for (unsigned int j = 0; j < number_segments; j++)
        {
            std::string output;
            decode_segment(data + position, available - position, output);
            target += output;
            position += 3 + data[position + 2];
        }
    }
    return position;
}
