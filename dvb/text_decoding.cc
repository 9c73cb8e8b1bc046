#include "dvb/text_decoding.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/atsc_huffman_tables.h"
#include "dvb/iso6937_table.h"

namespace
{

struct CharacterTable
{
    Glib::ustring codeset;
    size_t start; // index of the first text byte after the length byte
};

// EN 300 468 Annex A: the character table follows the first text byte.
CharacterTable select_character_table(const uint8_t* text, size_t length)
{
    const uint8_t first = text[1];
    if (first >= 0x20)
    {
        return {"ISO-8859-15", 1};
    }
    if (first >= 0x01 && first <= 0x0A)
    {
        return {Glib::ustring::compose("ISO-8859-%1", first + 4), 2};
    }
    switch (first)
    {
    case 0x10:
    {
        if (length >= 2 && text[2] != 0)
        {
            g_message("Second byte of code table id was not 0");
        }
        if (length < 3)
        {
            return {"ISO-8859-15", 4}; // prefix cut short: no text
        }
        const uint8_t part = text[3];
        if (part >= 1 && part <= 14)
        {
            return {Glib::ustring::compose("ISO-8859-%1", part), 4};
        }
        return {"ISO-8859-15", 4};
    }
    case 0x11:
    case 0x14:
        return {"UTF-16BE", 2};
    case 0x12:
        return {"EUC-KR", 2};
    case 0x13:
        return {"GB2312", 2};
    case 0x15:
        return {"UTF-8", 2};
    default:
        return {"ISO-8859-15", 2};
    }
}

// Character set names are compared as bytes: Glib::ustring's own comparison
// collates, which is slow and locale dependent.
bool is_unicode(const Glib::ustring& codeset)
{
    const char* name = codeset.c_str();
    return g_ascii_strcasecmp(name, "UTF-16BE") == 0 || g_ascii_strcasecmp(name, "UTF-8") == 0
        || g_ascii_strcasecmp(name, "UTF8") == 0;
}

void append_utf8(std::string& output, unsigned int code_point)
{
    char bytes[6];
    const int count = g_unichar_to_utf8(code_point, bytes);
    output.append(bytes, static_cast<size_t>(count));
}

// Single-byte control codes of EN 300 468 Annex A.
size_t filter_control_codes(const uint8_t* text, size_t count, char* work)
{
    size_t length = 0;
    for (size_t i = 0; i < count; i++)
    {
        const uint8_t c = text[i];
        if (c == 0x86 || c == 0x87)
        {
            continue;
        }
        if (c == 0x8A)
        {
            work[length++] = '\n';
        }
        else if (c >= 0x80 && c <= 0x9F)
        {
            work[length++] = '.';
        }
        else
        {
            work[length++] = static_cast<char>(c);
        }
    }
    return length;
}

// Multi-byte texts carry their control codes as characters: U+0080..U+009F,
// and U+E080..U+E09F in the two-byte tables; CR/LF is the 0x8A of either.
std::string filter_unicode_controls(const char* utf8)
{
    std::string result;
    for (const char* p = utf8; *p; p = g_utf8_next_char(p))
    {
        const gunichar c = g_utf8_get_char(p);
        const gunichar low = c & 0xFF;
        const bool control = (c >= 0x80 && c <= 0x9F) || (c >= 0xE080 && c <= 0xE09F);
        if (!control)
        {
            append_utf8(result, c);
        }
        else if (low == 0x8A)
        {
            result += '\n';
        }
    }
    return result;
}

void log_conversion_failure(const Glib::ustring& message, const Glib::ustring& codeset,
                            const uint8_t* text, size_t length)
{
    g_debug("%s", message.c_str());
    g_debug("Codeset: %s", codeset.c_str());
    g_debug("Length: %zu", length);
    for (size_t i = 0; i <= length; i++)
    {
        const uint8_t c = text[i];
        if (g_ascii_isprint(c))
        {
            g_debug("text_buffer[%d]\t= 0x%02X '%c'", static_cast<int>(i), c, c);
        }
        else
        {
            g_debug("text_buffer[%d]\t= 0x%02X", static_cast<int>(i), c);
        }
    }
}

// Opening a converter costs more than converting a short text, and EPG
// threads convert thousands of strings a minute: each thread keeps the
// converters it has opened.
class ConverterCache
{
public:
    ~ConverterCache()
    {
        for (auto& entry : converters)
        {
            g_iconv_close(entry.second);
        }
    }

    // Null when the character set is unknown.
    GIConv get(const Glib::ustring& codeset)
    {
        auto found = converters.find(codeset.raw());
        if (found != converters.end())
        {
            return found->second;
        }
        GIConv converter = g_iconv_open("UTF-8", codeset.c_str());
        if (converter == reinterpret_cast<GIConv>(-1))
        {
            return nullptr;
        }
        converters.emplace(codeset.raw(), converter);
        return converter;
    }

private:
    std::map<std::string, GIConv> converters;
};

gchar* convert_with_cache(const char* work, size_t count, const Glib::ustring& codeset,
                          gsize& written, GError** error)
{
    static thread_local ConverterCache cache;
    GIConv converter = cache.get(codeset);
    if (converter == nullptr)
    {
        // Let the general converter report the unknown character set.
        return g_convert(work, static_cast<gssize>(count), "UTF-8", codeset.c_str(), nullptr, &written, error);
    }
    // A failed conversion leaves a stateful converter (ISO-2022-*) shifted;
    // every string starts from the initial state, as a fresh one would.
    g_iconv(converter, nullptr, nullptr, nullptr, nullptr);
    return g_convert_with_iconv(work, static_cast<gssize>(count), converter, nullptr, &written, error);
}

void convert(Glib::ustring& target, const uint8_t* text, size_t length,
             const Glib::ustring& codeset, size_t start)
{
    const bool unicode = is_unicode(codeset);
    char work[256];
    size_t count = length + 1 - start;
    if (unicode)
    {
        memcpy(work, text + start, count);
    }
    else
    {
        count = filter_control_codes(text + start, count, work);
    }
    GError* error = nullptr;
    gsize written = 0;
    gchar* result = convert_with_cache(work, count, codeset, written, &error);
    if (result == nullptr)
    {
        const Glib::ustring message = Glib::ustring::compose(_("Failed to convert to UTF-8: %1"),
            error != nullptr && error->message != nullptr ? error->message : "No message");
        if (error != nullptr)
        {
            g_error_free(error);
        }
        log_conversion_failure(message, codeset, text, length);
        throw Exception(message);
    }
    // A NUL inside the text ends it, as it would for any C string. iconv
    // lets through some sequences that are not UTF-8 (code points beyond
    // U+10FFFF): they become U+FFFD so that the text stays valid.
    gchar* valid = g_utf8_make_valid(result, static_cast<gssize>(strnlen(result, written)));
    g_free(result);
    target += unicode ? filter_unicode_controls(valid) : std::string(valid);
    g_free(valid);
}

} // namespace

size_t decode_dvb_text(Glib::ustring& target, const uint8_t* text, size_t available,
                       const Glib::ustring& text_encoding)
{
    if (available == 0)
    {
        throw Exception(_("Text has no length byte"));
    }
    const size_t length = text[0];
    if (length + 1 > available)
    {
        throw Exception(Glib::ustring::compose(
            _("Text length %1 reaches beyond the %2 bytes that follow it"), length, available - 1));
    }
    if (length == 0)
    {
        return 1;
    }
    CharacterTable table{text_encoding, 1};
    if (!text_encoding.empty() && text_encoding.raw() != "auto")
    {
        if (text_encoding.raw() == "iso6937")
        {
            target += decode_iso6937(text + 1, length);
            return length + 1;
        }
    }
    else
    {
        table = select_character_table(text, length);
    }
    if (table.start <= length)
    {
        convert(target, text, length, table.codeset, table.start);
    }
    return length + 1;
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
