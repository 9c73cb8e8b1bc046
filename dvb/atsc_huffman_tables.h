#ifndef QUIVA_DVB_ATSC_HUFFMAN_TABLES_H
#define QUIVA_DVB_ATSC_HUFFMAN_TABLES_H

#include <cstdint>

// The decode trees of ATSC A/65 Annex C, one 256-byte block per preceding
// character 0..126 (block 0 starts a string). Nodes are byte pairs (0 bit,
// 1 bit); a byte with the top bit set is a leaf holding a character in its
// low 7 bits, otherwise the index of the next node in the same block.
const unsigned int ATSC_HUFFMAN_BLOCK_SIZE = 256;
const unsigned int ATSC_HUFFMAN_BLOCKS = 127;

extern const uint8_t atsc_huffman_title_table[ATSC_HUFFMAN_BLOCKS * ATSC_HUFFMAN_BLOCK_SIZE];
extern const uint8_t atsc_huffman_description_table[ATSC_HUFFMAN_BLOCKS * ATSC_HUFFMAN_BLOCK_SIZE];

#endif
