#ifndef QUIVA_DATA_COLUMN_H
#define QUIVA_DATA_COLUMN_H

#include <glibmm/ustring.h>

enum ColumnType
{
    Integer = 0, // "INTEGER"
    Char = 1     // "CHAR(<size>)"
};

// One column of a table definition. index is its position in the table,
// which is also its result-column number when rows are read.
struct Column
{
    int index;
    Glib::ustring name;
    ColumnType type;
    int size;      // characters of a Char column, 0 for Integer
    bool nullable; // false adds " NOT NULL"
};

#endif
