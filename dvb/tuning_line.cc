#include "dvb/tuning_line.h"

#include <climits>
#include <cstdlib>
#include <glib.h>

#include "core/exception.h"
#include "core/i18n.h"

namespace {

const int max_fields = 20;

bool is_number(TuningField field)
{
    return field == TuningField::frequency || field == TuningField::symbol_rate;
}

// A number times the layout's scale, held at the ends of long long rather
// than wrapping, so the factory's range check sees it.
long long scale_number(long long value, int scale)
{
    if (value > LLONG_MAX / scale)
    {
        return LLONG_MAX;
    }
    if (value < LLONG_MIN / scale)
    {
        return LLONG_MIN;
    }
    return value * scale;
}

}

TuningLine::TuningLine(const Glib::ustring& text, const char* delimiters, const TuningNameTables& tables)
    : tables(tables)
{
    split_string(fields, text, delimiters, max_fields);
}

long long TuningLine::get_int(int index) const
{
    // strtoll saturates at LLONG_MAX and LLONG_MIN on overflow.
    return strtoll(fields[index].c_str(), nullptr, 10);
}

long long TuningLine::get_number(int index, const Glib::ustring& where) const
{
    const char* text = fields[index].c_str();
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    const bool digits = end != text;
    while (*end != '\0' && g_ascii_isspace(*end))
    {
        end++;
    }
    if (!digits || *end != '\0')
    {
        throw Exception(Glib::ustring::compose(_("Invalid %1: '%2' is not a number"), where,
                                               trim_string(fields[index])));
    }
    return value;
}

int TuningLine::get_value(int index, const StringTable* table) const
{
    if (table == nullptr)
    {
        throw Exception(Glib::ustring::compose(_("Failed to find a value for '%1'"), fields[index]));
    }
    return ::get_value(table, fields[index]);
}

long long TuningLine::get_field(TuningField field, int index) const
{
    switch (field)
    {
    case TuningField::frequency:
    case TuningField::symbol_rate:
    case TuningField::stream_id:
    case TuningField::scrambling_sequence_index:
        return get_int(index);
    case TuningField::inversion:
        return get_inversion(index);
    case TuningField::bandwidth:
        return get_bandwidth(index);
    case TuningField::fec_inner:
    case TuningField::code_rate_hp:
    case TuningField::code_rate_lp:
        return get_fec(index);
    case TuningField::modulation:
    case TuningField::constellation:
        return get_modulation(index);
    case TuningField::transmission_mode:
        return get_transmission_mode(index);
    case TuningField::guard_interval:
        return get_guard_interval(index);
    case TuningField::hierarchy:
        return get_hierarchy(index);
    case TuningField::polarisation:
        return get_polarisation(index);
    case TuningField::rolloff:
        return get_value(index, tables.rolloff);
    case TuningField::pilot:
        return get_value(index, tables.pilot);
    }
    return 0;
}

bool TuningLineFields::find(TuningField field, long long& value) const
{
    for (const TuningColumn& column : columns)
    {
        if (column.field != field)
        {
            continue;
        }
        if (column.table != nullptr)
        {
            value = ::get_value(column.table, line.get_text(column.index));
        }
        else if (is_number(field))
        {
            value = line.get_number(column.index, describe(field));
        }
        else
        {
            value = line.get_field(field, column.index);
        }
        if (is_number(field) && column.scale > 1)
        {
            value = scale_number(value, column.scale);
        }
        return true;
    }
    return false;
}

Glib::ustring TuningLineFields::describe(TuningField field) const
{
    return Glib::ustring::compose(_("%1 on line %2"), get_tuning_field_name(field), line_number);
}
