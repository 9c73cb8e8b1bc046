#include "tools/sample-mux/dvbpsi_sections.h"

#include <glib.h>
#include <stdexcept>
#include <stdint.h>
#include <stdbool.h>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
}

#include "dvb/crc32.h"

namespace
{

void on_message(dvbpsi_t*, const dvbpsi_msg_level_t level, const char* message)
{
    if (level == DVBPSI_MSG_ERROR)
        g_message("libdvbpsi: %s", message);
    else
        g_debug("libdvbpsi: %s", message);
}

}

DvbpsiHandle::DvbpsiHandle() : handle(dvbpsi_new(&on_message, DVBPSI_MSG_WARN))
{
    if (!handle)
        throw std::runtime_error("dvbpsi_new failed");
}

DvbpsiHandle::~DvbpsiHandle()
{
    dvbpsi_delete(handle);
}

Sections take_sections(dvbpsi_psi_section_t* first)
{
    if (!first)
        throw std::runtime_error("libdvbpsi generated no section");
    Sections sections;
    for (dvbpsi_psi_section_t* s = first; s; s = s->p_next)
    {
        size_t length = 3 + (((s->p_data[1] & 0x0F) << 8) | s->p_data[2]);
        sections.emplace_back(s->p_data, s->p_data + length);
    }
    dvbpsi_DeletePSISections(first);
    return sections;
}

void patch_section(Bytes& section, size_t offset, uint8_t value)
{
    if (offset + 4 >= section.size())
        throw std::out_of_range("section patch beyond the section");
    section[offset] = value;
}

void update_crc(Bytes& section)
{
    crc32_init();
    size_t body = section.size() - 4;
    uint32_t crc = crc32(section.data(), body);
    for (int i = 0; i < 4; i++)
        section[body + i] = (uint8_t)(crc >> (24 - 8 * i));
}

uint32_t make_bcd(uint32_t value, int digits)
{
    uint32_t bcd = 0;
    for (int i = 0; i < digits; i++)
    {
        bcd |= (value % 10) << (4 * i);
        value /= 10;
    }
    return bcd;
}

uint64_t make_utc_time(time_t time)
{
    uint64_t mjd = 40587 + (uint64_t)(time / 86400);
    uint32_t seconds = (uint32_t)(time % 86400);
    uint32_t hms = make_bcd(seconds / 3600, 2) << 16 | make_bcd(seconds / 60 % 60, 2) << 8 | make_bcd(seconds % 60, 2);
    return mjd << 24 | hms;
}

uint32_t make_bcd_duration(uint32_t seconds)
{
    return make_bcd(seconds / 3600, 2) << 16 | make_bcd(seconds / 60 % 60, 2) << 8 | make_bcd(seconds % 60, 2);
}
