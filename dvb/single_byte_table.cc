/*
 * Builds a 256-entry lookup table by putting each possible byte through iconv once, then converts
 * whole texts by copying entries. The constructor takes control codes from fixed rules and the
 * rest from iconv; convert() only reads the finished entries, so it needs no converter.
 */
#include "dvb/single_byte_table.h"

#include <cstring>
#include <glib.h>

namespace
{

// Decodes one byte; empty when the set has no character for it.
std::string convert_byte(GIConv converter, uint8_t byte)
{
    // The converter is reused for 256 separate bytes, so it is put back to its initial state
    // before each; a refused byte then cannot affect the next.
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    gchar* in_pointer = in;
    gsize in_left = 1;
    gchar* out_pointer = out;
    gsize out_left = sizeof(out);
    g_iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (g_iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left) == static_cast<gsize>(-1))
    {
        return "";
    }
    return std::string(out, static_cast<size_t>(out_pointer - out));
}

} // namespace

SingleByteTable::Entry SingleByteTable::control_code(uint8_t byte)
{
    if (byte == 0x0A || byte == 0x8A)
    {
        return {{'\n'}, 1, false};
    }
    if (byte < 0x20 || byte == 0x86 || byte == 0x87)
    {
        return {{}, 0, false};
    }
    return {{'.'}, 1, false};
}

SingleByteTable::SingleByteTable(const char* codeset) : entries(), valid(false)
{
    GIConv converter = g_iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<GIConv>(-1))
    {
        // The entries stay zeroed with length 0 here, so convert() would append nothing;
        // is_valid() must be checked first.
        return;
    }
    // The counter is wider than a byte because a uint8_t would wrap from 255 to 0 and never end
    // the loop.
    for (unsigned int byte = 0; byte < 256; byte++)
    {
        const uint8_t b = static_cast<uint8_t>(byte);
        if (b < 0x20 || (b >= 0x80 && b <= 0x9F))
        {
            entries[byte] = control_code(b);
            continue;
        }
        const std::string utf8 = convert_byte(converter, b);
        Entry& entry = entries[byte];
        if (utf8.empty() || utf8.size() > sizeof(entry.bytes))
        {
            entry = {{'\xEF', '\xBF', '\xBD'}, 3, true};
        }
        else
        {
            memcpy(entry.bytes, utf8.data(), utf8.size());
            entry.length = static_cast<uint8_t>(utf8.size());
        }
    }
    g_iconv_close(converter);
    valid = true;
}

bool SingleByteTable::convert(const uint8_t* bytes, size_t count, std::string& utf8) const
{
    bool clean = true;
    const size_t used = utf8.size();
    // Every entry copies its three bytes and moves on by its length.
    utf8.resize(used + count * 3);
    char* out = &utf8[used];
    // In ISO-8859-1, the bytes 0x41 0xE9 reserve 6 bytes, advance by 1 and 2, and are cut back to
    // 3.
    for (size_t i = 0; i < count && bytes[i] != 0; i++)
    {
        const Entry& entry = entries[bytes[i]];
        memcpy(out, entry.bytes, 3);
        out += entry.length;
        clean = clean && !entry.refused;
    }
    utf8.resize(static_cast<size_t>(out - &utf8[0]));
    return clean;
}
