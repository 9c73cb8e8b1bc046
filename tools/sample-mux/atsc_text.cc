#include "tools/sample-mux/atsc_text.h"

#include <glib.h>
#include <stdexcept>

#include "tools/sample-mux/huffman_codes.h"

namespace
{

class BitWriter
{
public:
    void put(uint32_t bits, int count)
    {
        for (int i = count - 1; i >= 0; i--)
        {
            if (used % 8 == 0)
                bytes.push_back(0);
            if (bits >> i & 1)
                bytes.back() |= (uint8_t)(0x80 >> (used % 8));
            used++;
        }
    }
    const Bytes& get_bytes() const { return bytes; }

private:
    Bytes bytes;
    size_t used = 0;
};

std::vector<unsigned> to_latin1(const std::string& utf8)
{
    std::vector<unsigned> characters;
    for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p))
    {
        gunichar c = g_utf8_get_char(p);
        if (c == 0 || c > 0xFF)
            throw std::invalid_argument("a Huffman-coded title takes Latin-1 characters only: " + utf8);
        characters.push_back(c);
    }
    return characters;
}

// The uncompressed form of mode 0: one byte per character of U+0000..U+00FF.
Bytes latin1_bytes(const std::string& utf8)
{
    Bytes out;
    for (unsigned c : to_latin1(utf8))
        out.push_back((uint8_t)c);
    return out;
}

}

Bytes encode_huffman_title(const std::string& utf8)
{
    const HuffmanCodes& codes = get_title_huffman_codes();
    BitWriter writer;
    unsigned context = 0;
    bool escaped = false;
    std::vector<unsigned> characters = to_latin1(utf8);
    characters.push_back(0);  // string terminator
    for (unsigned c : characters)
    {
        const HuffmanCode* code = c < 0x80 ? codes.find(context, c) : nullptr;
        if (escaped)
        {
            // Escaped characters run on until one below 0x80 returns to the trees.
            writer.put(c, 8);
            escaped = c >= 0x80;
        }
        else if (code)
            writer.put(code->bits, code->length);
        else
        {
            const HuffmanCode* escape = codes.find(context, 27);
            if (!escape)
                throw std::logic_error("Huffman tree without an escape code");
            writer.put(escape->bits, escape->length);
            writer.put(c, 8);
            escaped = c >= 0x80;
        }
        if (c < 0x80)
            context = c;
    }
    return writer.get_bytes();
}

Bytes make_multiple_string(const std::vector<AtscString>& strings)
{
    Bytes out;
    put_u8(out, (unsigned)strings.size());
    for (const AtscString& string : strings)
    {
        put_text(out, string.language);
        put_u8(out, (unsigned)string.segments.size());
        for (const AtscSegment& segment : string.segments)
        {
            Bytes bytes = segment.huffman ? encode_huffman_title(segment.text) : latin1_bytes(segment.text);
            if (bytes.size() > 255)
                throw std::length_error("ATSC segment longer than 255 bytes");
            put_u8(out, segment.huffman ? 0x01 : 0x00);
            put_u8(out, 0x00);
            put_u8(out, (unsigned)bytes.size());
            put_bytes(out, bytes);
        }
    }
    return out;
}
