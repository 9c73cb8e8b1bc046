#include "tools/sample-mux/huffman_codes.h"

#include <stdexcept>

#include "dvb/atsc_huffman_tables.h"

HuffmanCodes::HuffmanCodes(const uint8_t* table)
{
    for (unsigned context = 0; context < ATSC_HUFFMAN_BLOCKS; context++)
        walk(context, table + context * ATSC_HUFFMAN_BLOCK_SIZE, 0, HuffmanCode{}, 0);
}

void HuffmanCodes::walk(unsigned context, const uint8_t* block, unsigned node, HuffmanCode prefix, int depth)
{
    // A tree of at most 128 nodes is never deeper than 128; deeper means a loop in the table.
    if (depth > 128 || node >= ATSC_HUFFMAN_BLOCK_SIZE / 2)
        throw std::logic_error("malformed Huffman decode tree");
    for (unsigned bit = 0; bit < 2; bit++)
    {
        uint8_t entry = block[node * 2 + bit];
        HuffmanCode code{prefix.bits << 1 | bit, prefix.length + 1};
        if (entry & 0x80)
            codes.emplace(context << 8 | (entry & 0x7F), code);
        else if (entry != 0)  // the root is nobody's child: 0 marks an unused block
            walk(context, block, entry, code, depth + 1);
    }
}

const HuffmanCode* HuffmanCodes::find(unsigned context, unsigned character) const
{
    auto found = codes.find(context << 8 | character);
    return found == codes.end() ? nullptr : &found->second;
}

const HuffmanCodes& get_title_huffman_codes()
{
    static const HuffmanCodes codes(atsc_huffman_title_table);
    return codes;
}
