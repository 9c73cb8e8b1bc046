#ifndef QUIVA_DVB_TUNING_LINE_H
#define QUIVA_DVB_TUNING_LINE_H

#include <vector>
#include <glibmm/ustring.h>

#include "core/common.h"

// One line of a tuning text file split into fields (numbered from 0) at any
// of the delimiter characters. Empty fields are dropped; with the twentieth
// field the rest of the line stays unsplit. Asking for a field at or beyond
// get_count() is the caller's error: check the count first.
class TuningLine
{
public:
    TuningLine(const Glib::ustring& text, const char* delimiters);

    int get_count() const { return fields.size(); }
    const Glib::ustring& get_text(int index) const { return fields[index]; }
    // strtol in base 10: leading blanks skipped, stops at the first
    // non-digit (so a trailing line break is ignored), 0 without digits.
    int get_int(int index) const;

protected:
    // get_value of the field in the table; Exception when it is not there.
    int get_value(int index, const StringTable* table) const;

private:
    std::vector<Glib::ustring> fields;
};

#endif
