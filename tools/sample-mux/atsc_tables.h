#ifndef QUIVA_SAMPLE_MUX_ATSC_TABLES_H
#define QUIVA_SAMPLE_MUX_ATSC_TABLES_H

#include <ctime>

#include "tools/sample-mux/atsc_text.h"
#include "tools/sample-mux/bytes.h"
#include "tools/sample-mux/guide.h"
#include "tools/sample-mux/network_plan.h"

// ATSC A/65 PSIP tables, which libdvbpsi only decodes: we build them here.

const uint16_t PSIP_BASE_PID = 0x1FFB;
const int ATSC_EIT_COUNT = 4;  // EIT-0 .. EIT-3, three hours each
// Leap seconds between GPS and UTC time.
const uint8_t GPS_UTC_OFFSET = 18;

uint16_t get_atsc_eit_pid(int index);
uint32_t to_gps_seconds(time_t utc);

Sections make_stt_sections(time_t now);
// MGT listing the TVCT and the EIT-k of the transponder; sizes from the given tables.
Sections make_mgt_sections(const Sections& tvct, const std::vector<Sections>& eits);
Sections make_tvct_sections(const TransponderPlan& transponder);
// EIT-index: for each channel, the events that overlap the index-th
// three-hour slot from the slot holding `now` (slots start at 00:00 UTC).
Sections make_atsc_eit_sections(const TransponderPlan& transponder, const std::vector<std::vector<GuideEvent>>& guides,
    time_t now, int index);

// The title of an event as strings and segments; varies with the event id so
// that one guide shows Huffman and plain segments and several strings.
std::vector<AtscString> get_atsc_title_strings(const GuideEvent& event);
Bytes make_atsc_title(const GuideEvent& event);
// The text the receiver builds from that title: every string and segment concatenated.
std::string get_atsc_title_text(const GuideEvent& event);

// A long-form section with ATSC's private_indicator set, CRC_32 appended.
Bytes make_psip_section(uint8_t table_id, uint16_t extension, uint8_t version, const Bytes& body);

#endif
