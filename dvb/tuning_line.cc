#include "dvb/tuning_line.h"

#include <cstdlib>

namespace {

const int max_fields = 20;

}

TuningLine::TuningLine(const Glib::ustring& text, const char* delimiters, const TuningNameTables& tables)
    : tables(tables)
{
    split_string(fields, text, delimiters, max_fields);
}

int TuningLine::get_int(int index) const
{
    return strtol(fields[index].c_str(), nullptr, 10);
}

int TuningLine::get_value(int index, const StringTable* table) const
{
    return ::get_value(table, fields[index]);
}
