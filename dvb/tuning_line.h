#ifndef QUIVA_DVB_TUNING_LINE_H
#define QUIVA_DVB_TUNING_LINE_H

#include <vector>
#include <glibmm/ustring.h>

#include "core/common.h"
#include "dvb/transponder_factory.h"

// The name tables one file format uses (dvb/tuning_names.h); a table is
// null where the format has no such field.
struct TuningNameTables
{
    const StringTable* inversion;
    const StringTable* bandwidth;
    const StringTable* fec;
    const StringTable* modulation;
    const StringTable* transmission_mode;
    const StringTable* guard_interval;
    const StringTable* hierarchy;
    const StringTable* polarisation;
    const StringTable* rolloff;
    const StringTable* pilot;
};

// One line of a tuning text file split into fields (numbered from 0) at any
// of the delimiter characters. Empty fields are dropped; with the twentieth
// field the rest of the line stays unsplit. Asking for a field at or beyond
// get_count() is the caller's error: check the count first.
//
// The named getters translate a field through the format's table and throw
// Exception "Failed to find a value for '%1'" for an unknown name.
class TuningLine
{
public:
    int get_count() const { return fields.size(); }
    const Glib::ustring& get_text(int index) const { return fields[index]; }
    // strtoll in base 10: leading blanks skipped, stops at the first
    // non-digit (so a trailing line break is ignored), 0 without digits.
    // Not narrowed: a value beyond long long comes as LLONG_MAX or
    // LLONG_MIN, so range checks still see it.
    long long get_int(int index) const;
    // The field as a decimal number like get_int, but only when it is one
    // whole (a sign, digits, blanks around them); anything else throws
    // Exception "Invalid %1: '%2' is not a number" with where as %1.
    long long get_number(int index, const Glib::ustring& where) const;

    int get_inversion(int index) const { return get_value(index, tables.inversion); }
    int get_bandwidth(int index) const { return get_value(index, tables.bandwidth); }
    int get_fec(int index) const { return get_value(index, tables.fec); }
    int get_modulation(int index) const { return get_value(index, tables.modulation); }
    int get_transmission_mode(int index) const { return get_value(index, tables.transmission_mode); }
    int get_guard_interval(int index) const { return get_value(index, tables.guard_interval); }
    int get_hierarchy(int index) const { return get_value(index, tables.hierarchy); }
    int get_polarisation(int index) const { return get_value(index, tables.polarisation); }
    // The field read as a number (frequency, symbol rate) or through the
    // format's table for that kind of field.
    long long get_field(TuningField field, int index) const;

protected:
    // tables must outlive the line.
    TuningLine(const Glib::ustring& text, const char* delimiters, const TuningNameTables& tables);
    int get_value(int index, const StringTable* table) const;

private:
    std::vector<Glib::ustring> fields;
    const TuningNameTables& tables;
};

// Where one field of a line layout is: its index, a factor for units (MHz
// in a kHz field) and, where the layout spells it unlike its format, the
// name table to use instead.
struct TuningColumn
{
    TuningField field;
    int index;
    int scale = 1;
    const StringTable* table = nullptr;
};

// The fields of a tuning line for the transponder factory, by a layout of
// columns; fields the layout has no column for are absent. Messages name
// the field and the line number.
class TuningLineFields : public TuningFields
{
public:
    TuningLineFields(const TuningLine& line, int line_number, const std::vector<TuningColumn>& columns)
        : line(line), line_number(line_number), columns(columns)
    {
    }

    bool find(TuningField field, long long& value) const override;
    Glib::ustring describe(TuningField field) const override;

private:
    const TuningLine& line;
    int line_number;
    const std::vector<TuningColumn>& columns;
};

#endif
