#ifndef QUIVA_MANAGERS_AUTO_SCAN_RANGES_H
#define QUIVA_MANAGERS_AUTO_SCAN_RANGES_H

#include <vector>
#include <glibmm/ustring.h>

#include "dvb/transponder.h"

// Appends the transponders of the automatic scan for a country code ("UK",
// "AU", ...; any non-empty value on ATSC) on a frontend of the given type,
// without a duplicate check. Throws Exception "No auto scan range was
// specified" for an empty value, "Unknown scan range '%1'" for a code
// without DVB-T plan, and "Auto scanning is only supported on DVB-T and ATSC
// devices" for other frontend types.
void append_auto_scan_ranges(fe_type_t frontend_type, const Glib::ustring& range,
                             std::vector<Transponder>& transponders);

#endif
