#ifndef QUIVA_VIRTUAL_DVB_TIME_STAMPS_H
#define QUIVA_VIRTUAL_DVB_TIME_STAMPS_H

#include <cstdint>

// A looped file replays its own time stamps; a transmitter's go on. Moves a
// packet's PCR and the PTS and DTS of a PES header that starts in it
// forward by `ticks` of the 27 MHz clock (modulo their 33-bit range).
void shift_time_stamps(uint8_t* packet, int64_t ticks);

#endif
