#ifndef QUIVA_DATA_ROW_H
#define QUIVA_DATA_ROW_H

#include <cstdint>
#include <glibmm/ustring.h>
#include <map>
#include <string>

// Every value carries both forms; the column's type decides which is used.
// Integers are 64-bit, as SQLite's are: times go past 2038.
struct Value
{
    int64_t int_value = 0;
    Glib::ustring string_value;
};

// One row by column name. Looking up a column the row lacks adds a value of
// 0 and "", so a missing value is written as 0 or the empty string.
class Row
{
public:
    Value& operator[](const Glib::ustring& column_name) { return values[column_name.raw()]; }

    // The caller's id field: a row written with id 0 gets its new row id
    // stored here. Null for rows that came from a select.
    int* auto_increment = nullptr;

private:
    // Byte order: ustring's own ordering collates, which costs far more and
    // buys nothing for fixed column names.
    std::map<std::string, Value> values;
};

#endif
