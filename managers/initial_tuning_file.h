#ifndef QUIVA_MANAGERS_INITIAL_TUNING_FILE_H
#define QUIVA_MANAGERS_INITIAL_TUNING_FILE_H

#include <vector>
#include <glibmm/ustring.h>

#include "dvb/transponder.h"

// Reads an initial tuning file of the scan tools and appends one transponder
// per entry that is not already listed (the same-transponder rule, judged by
// the delivery system of the listed entry). The format is told by the first
// entry: legacy lines ("T ", "T2 ", "C ", "S ", "S2 ", "A " and their
// fields) or DVBv5 "[...]" blocks of "KEY = VALUE" lines, a DVB-S2 block's
// PLS_CODE a Gold code or, with PLS_MODE 0, a root. Everything from "#" on
// is a comment. The file is read one line at a time and the reading stops at
// the first line that is not a tuning line, so a file picked by mistake
// costs little.
//
// DVBv5 blocks of systems Quiva does not tune (ISDB and the like) are
// skipped with a debug line. Any other line stops the reading with
// Exception "Quiva cannot process a line in the initial tuning file", an
// unknown parameter name with "Failed to find a value for '%1'", a negative
// number or one beyond int (or a scrambling code beyond its range) with
// "Invalid %1: %2 is out of range" naming the field and line; a file that
// cannot be read with the errors of TextLineReader. Transponders read before
// stay listed.
void read_initial_tuning_file(const Glib::ustring& path, std::vector<Transponder>& transponders);

#endif
