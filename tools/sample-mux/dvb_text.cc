#include "tools/sample-mux/dvb_text.h"

#include <glib.h>
#include <memory>
#include <stdexcept>

Bytes make_descriptor(uint8_t tag, const Bytes& body)
{
    if (body.size() > 255)
        throw std::length_error("descriptor body longer than 255 bytes");
    Bytes out{tag, (uint8_t)body.size()};
    put_bytes(out, body);
    return out;
}

const char* get_charset_name(DvbCharset charset)
{
    switch (charset)
    {
    case DvbCharset::DEFAULT: return "ASCII";
    case DvbCharset::LATIN1: return "ISO-8859-1";
    case DvbCharset::LATIN2: return "ISO-8859-2";
    case DvbCharset::LATIN5: return "ISO-8859-9";
    case DvbCharset::CYRILLIC: return "ISO-8859-5";
    case DvbCharset::GREEK: return "ISO-8859-7";
    case DvbCharset::UNICODE_BMP: return "UTF-16BE";
    }
    return "ASCII";
}

Bytes get_charset_prefix(DvbCharset charset)
{
    switch (charset)
    {
    case DvbCharset::DEFAULT: return {};
    case DvbCharset::LATIN1: return {0x10, 0x00, 0x01};
    case DvbCharset::LATIN2: return {0x10, 0x00, 0x02};
    case DvbCharset::LATIN5: return {0x05};
    case DvbCharset::CYRILLIC: return {0x01};
    case DvbCharset::GREEK: return {0x03};
    case DvbCharset::UNICODE_BMP: return {0x11};
    }
    return {};
}

Bytes encode_dvb_text(const std::string& utf8, DvbCharset charset)
{
    Bytes out = get_charset_prefix(charset);
    if (utf8.empty())
        return out;
    gsize written = 0;
    GError* error = nullptr;
    std::unique_ptr<gchar, decltype(&g_free)> converted(
        g_convert(utf8.data(), (gssize)utf8.size(), get_charset_name(charset), "UTF-8", nullptr, &written, &error),
        &g_free);
    if (!converted)
    {
        std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("cannot write '" + utf8 + "' as " + get_charset_name(charset) + ": " + message);
    }
    out.insert(out.end(), converted.get(), converted.get() + written);
    return out;
}

Bytes encode_dvb_string(const std::string& utf8, DvbCharset charset)
{
    Bytes text = encode_dvb_text(utf8, charset);
    if (text.size() > 255)
        throw std::length_error("DVB string longer than 255 bytes: " + utf8);
    Bytes out{(uint8_t)text.size()};
    put_bytes(out, text);
    return out;
}
