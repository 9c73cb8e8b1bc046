#ifndef QUIVA_DVB_NIT_SECOND_GENERATION_H
#define QUIVA_DVB_NIT_SECOND_GENERATION_H

#include <vector>

#include "dvb/section_cursor.h"
#include "dvb/transponder.h"

// The second-generation delivery system descriptors of a NIT transport
// stream entry (EN 300 468, 6.2.13.3 and 6.4.6.3). descriptor covers the
// whole descriptor, tag and length included; a field beyond it throws the
// cursor's Exception.

// T2 delivery system descriptor (extension descriptor 0x7F, tag extension
// 0x04): a DVB-T2 transponder for each centre frequency of each cell, the
// PLP id its stream id. A descriptor without its parameters (4 bytes long)
// names no frequency and gives none.
void read_t2_delivery(const SectionCursor& descriptor, std::vector<Transponder>& transponders);

// What the S2 satellite delivery system descriptor (0x79) adds to the
// entry's DVB-S2 transponder: its input stream id, NO_STREAM_ID_FILTER
// when the stream is not one of several, and the Gold code of its
// scrambling, 0 when the descriptor names none. An index beyond the last
// Gold code makes the whole descriptor say nothing.
struct S2Stream
{
    unsigned int stream_id = NO_STREAM_ID_FILTER;
    unsigned int scrambling_sequence_index = 0;
};
S2Stream read_s2_stream(const SectionCursor& descriptor);

// The satellite delivery descriptor's (0x43) byte 8 beyond polarisation:
// DVB-S2 with its roll-off and modulation when modulation_system is 1.
void read_satellite_system(const SectionCursor& descriptor, Transponder& transponder);

#endif
