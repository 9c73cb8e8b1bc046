#ifndef QUIVA_SAMPLE_MUX_DVB_TEXT_H
#define QUIVA_SAMPLE_MUX_DVB_TEXT_H

#include <string>

#include "tools/sample-mux/bytes.h"

// Character tables of EN 300 468 Annex A that the samples use; each adds its
// own selection prefix in front of the text.
enum class DvbCharset
{
    DEFAULT,     // no prefix; only ASCII is written this way
    LATIN1,      // 0x10 0x00 0x01, ISO/IEC 8859-1
    LATIN2,      // 0x10 0x00 0x02, ISO/IEC 8859-2
    LATIN5,      // 0x05, ISO/IEC 8859-9
    CYRILLIC,    // 0x01, ISO/IEC 8859-5
    GREEK,       // 0x03, ISO/IEC 8859-7
    UNICODE_BMP  // 0x11, UTF-16BE
};

// The prefix and the converted text, without a length byte. Throws
// std::runtime_error when the text cannot be written in the charset.
Bytes encode_dvb_text(const std::string& utf8, DvbCharset charset);
// The same with the length byte in front, as descriptors carry it.
Bytes encode_dvb_string(const std::string& utf8, DvbCharset charset);
// The iconv name of a charset ("ISO-8859-2", "UTF-16BE", ...).
const char* get_charset_name(DvbCharset charset);
Bytes get_charset_prefix(DvbCharset charset);

#endif
