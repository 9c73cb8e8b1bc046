#ifndef QUIVA_SAMPLE_MUX_ATSC_TEXT_H
#define QUIVA_SAMPLE_MUX_ATSC_TEXT_H

#include <string>

#include "tools/sample-mux/bytes.h"

// ATSC A/65 texts: the multiple string structure (6.10) and the order-1
// Huffman coding of Annex C for program titles.

struct AtscSegment
{
    std::string text;         // UTF-8; Huffman segments take Latin-1 characters only
    bool huffman = false;     // compression_type 0x01 (title tables), mode 0
};

struct AtscString
{
    std::string language;  // ISO 639-2
    std::vector<AtscSegment> segments;
};

Bytes make_multiple_string(const std::vector<AtscString>& strings);

// The compressed bytes of a title (compression_type 0x01), ending with the
// string terminator and padded with zero bits. Throws std::invalid_argument
// for characters beyond Latin-1.
Bytes encode_huffman_title(const std::string& utf8);

#endif
