#ifndef QUIVA_SAMPLE_MUX_DVBPSI_SECTIONS_H
#define QUIVA_SAMPLE_MUX_DVBPSI_SECTIONS_H

#include <ctime>

#include "tools/sample-mux/bytes.h"

struct dvbpsi_s;
struct dvbpsi_psi_section_s;

// A libdvbpsi handle for the table generators; messages go to g_debug.
class DvbpsiHandle
{
public:
    DvbpsiHandle();
    ~DvbpsiHandle();
    DvbpsiHandle(const DvbpsiHandle&) = delete;
    DvbpsiHandle& operator=(const DvbpsiHandle&) = delete;

    dvbpsi_s* get() const { return handle; }

private:
    dvbpsi_s* handle;
};

// Copies the generated section list (each section whole, CRC included) and frees it.
Sections take_sections(dvbpsi_psi_section_s* first);

// Rewrites bytes of a long-form section and puts a fresh CRC_32 at its end.
void patch_section(Bytes& section, size_t offset, uint8_t value);
void update_crc(Bytes& section);

// The 40-bit UTC_time field of EN 300 468 (MJD and BCD time) and the
// 24-bit BCD duration.
uint64_t make_utc_time(time_t time);
uint32_t make_bcd_duration(uint32_t seconds);
// Digits of value in BCD, most significant first (digits × 4 bits).
uint32_t make_bcd(uint32_t value, int digits);

#endif
