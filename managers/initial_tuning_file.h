#ifndef QUIVA_MANAGERS_INITIAL_TUNING_FILE_H
#define QUIVA_MANAGERS_INITIAL_TUNING_FILE_H

#include <string>
#include <vector>
#include <glibmm/ustring.h>

#include "dvb/transponder.h"

// Reads an initial tuning file of the scan tools and appends one transponder
// per entry that is not already listed. The format is told by the first
// entry: legacy lines ("T ", "C ", "S ", "A " and their fields) or DVBv5
// "[...]" blocks of "KEY = VALUE" lines. Everything from "#" on is a comment.
//
// Entries a DVB API v3 tuner cannot tune (legacy "S2 " and "T2 " lines,
// DVBv5 blocks of DVB-T2, DVB-S2, ISDB and the like) are skipped with a
// debug line. Any other line stops the reading with Exception "Quiva cannot
// process a line in the initial tuning file", an unknown parameter name with
// "Failed to find a value for '%1'"; transponders read before stay listed.
void read_initial_tuning_file(const Glib::ustring& path, std::vector<Transponder>& transponders);

// Appends transponder unless an equal one is listed (the same-transponder
// rule, judged by the delivery system of the listed entry).
void append_new_transponder(std::vector<Transponder>& transponders, const Transponder& transponder);

// The reading of one DVBv5 file, its lines already without comments,
// trailing blanks and empty lines.
void read_dvbv5_lines(const std::vector<std::string>& lines, std::vector<Transponder>& transponders);

#endif
