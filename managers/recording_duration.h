#ifndef QUIVA_MANAGERS_RECORDING_DURATION_H
#define QUIVA_MANAGERS_RECORDING_DURATION_H

#include <cstdint>
#include <glibmm/ustring.h>
#include <string>

class Buffer;

// The playing time of a recorded transport stream: the span of the program
// clock references (ISO/IEC 13818-1, 2.4.3.5) of its first PCR PID between
// the file's start and its end. Only the first and last stretches of the
// file are read, so a growing recording is measured as far as it has got.
// Every byte goes through the bounds-checked section readers.

// The first (or, with from_end, the last) PCR base (90 kHz) of pcr_pid in
// the buffer's whole packets, which start at packet_start; pcr_pid -1 takes
// the first PID that carries one and stores it there. False when none.
bool find_pcr(const Buffer& buffer, unsigned int packet_start, bool from_end, int& pcr_pid, uint64_t& pcr);

// Where the packets of a stretch start: the first offset with three sync
// bytes 188 apart (two near the end of a short stretch); -1 when there is
// none, as in a file that is no transport stream.
int find_packet_start(const Buffer& buffer);

// False, with the reason, when the file cannot be read or is no transport
// stream with program clock references.
bool read_recording_duration(const std::string& path, int64_t& duration_ms, Glib::ustring& reason);

#endif
