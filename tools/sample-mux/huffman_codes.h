#ifndef QUIVA_SAMPLE_MUX_HUFFMAN_CODES_H
#define QUIVA_SAMPLE_MUX_HUFFMAN_CODES_H

#include <cstdint>
#include <map>

// Encoding codes of the A/65 Annex C order-1 Huffman trees, read off the
// decode trees the receiver uses (dvb/atsc_huffman_tables.h), so that what
// we send is exactly what a receiver's walk of those trees gives back.
struct HuffmanCode
{
    uint32_t bits = 0;  // right-aligned, most significant bit sent first
    int length = 0;
};

class HuffmanCodes
{
public:
    explicit HuffmanCodes(const uint8_t* table);
    // The code of `character` after `context`, or nullptr when that tree lacks it.
    const HuffmanCode* find(unsigned context, unsigned character) const;

private:
    void walk(unsigned context, const uint8_t* block, unsigned node, HuffmanCode prefix, int depth);

    std::map<unsigned, HuffmanCode> codes;  // context << 8 | character
};

const HuffmanCodes& get_title_huffman_codes();

#endif
