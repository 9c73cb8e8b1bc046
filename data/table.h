#ifndef QUIVA_DATA_TABLE_H
#define QUIVA_DATA_TABLE_H

#include "data/column.h"

#include <map>
#include <string>
#include <vector>

enum ConstraintType
{
    ConstraintTypeUnique = 0
};

struct Constraint
{
    int type;
    std::vector<Glib::ustring> columns;
};

// The definition of one table. The order columns were added in is the one
// order used for CREATE TABLE, the SELECT list, REPLACE and reading results.
class Table
{
public:
    Table() = default;
    explicit Table(const Glib::ustring& name, const Glib::ustring& primary_key = Glib::ustring());

    // Exception when the table already has a column of that name.
    void add_column(const Glib::ustring& column_name, ColumnType type, int size, bool nullable);
    void add_unique_constraint(const std::vector<Glib::ustring>& column_names);

    Glib::ustring name;
    Glib::ustring primary_key; // empty for a table without one
    std::vector<Column> columns;
    std::map<std::string, Column> columns_by_name;
    std::vector<Constraint> constraints;
};

#endif
