#ifndef QUIVA_DVB_TEXT_DECODING_H
#define QUIVA_DVB_TEXT_DECODING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <glibmm/ustring.h>

// Broadcast texts to UTF-8. Every function takes the bytes available to it
// and never reads beyond them; a length field that reaches further throws
// Exception naming it.

// What stands for bytes that cannot be decoded.
const unsigned int REPLACEMENT_CHARACTER = 0xFFFD;

// One DVB string (EN 300 468 Annex A): text points at its length byte.
// The string's character table prefix names its table; text_encoding names
// the table of texts without one (and behind a reserved code): "" or "auto"
// ISO-8859-15, "iso6937" decode_iso6937, anything else an iconv name.
// Appends to target; returns the length byte's value + 1.
// A text never costs more than itself: what the character set cannot hold
// (an unknown set, a bad sequence, a cut character) becomes U+FFFD and the
// rest is decoded; the first such text of each set in a thread is logged as
// a message, every one at debug level. Table code 0x1F (compressed text,
// EN 300 468 Annex A.2) is not decodable: nothing is appended, with a debug
// line. C0 control codes other than a line feed never reach target; DVB's
// CR/LF becomes '\n'.
size_t decode_dvb_text(Glib::ustring& target, const uint8_t* text, size_t available,
                       const Glib::ustring& text_encoding);

// UTF-16BE code units to UTF-8, appended to output. A NUL unit ends the
// text; an unpaired surrogate or an odd last byte becomes U+FFFD, and the
// result is then false.
bool decode_utf16be(std::string& output, const uint8_t* bytes, size_t count);

// code_point as UTF-8, appended to output.
void append_utf8(std::string& output, unsigned int code_point);

// ISO/IEC 6937 (with EN 300 468's euro sign at 0xA4) to UTF-8.
Glib::ustring decode_iso6937(const uint8_t* bytes, size_t count);

// ATSC A/65 multiple_string_structure at data (its number_strings byte):
// every string and segment, concatenated. Returns the bytes it occupied.
size_t decode_multiple_string(Glib::ustring& target, const uint8_t* data, size_t available);

// One segment (compression_type, mode, number_bytes, bytes) appended to
// output as UTF-8 bytes; -1 when its mode or compression is unsupported or
// a Huffman escape is cut short. available bounds the segment's bytes.
int decode_segment(const uint8_t* segment, size_t available, std::string& output);

// A/65 Annex C order-1 Huffman text with one of the decode tables of
// dvb/atsc_huffman_tables.h; -1 when the bytes end inside an escaped character.
int decode_huffman(const uint8_t* data, size_t count, std::string& output, const uint8_t* table);

#endif
