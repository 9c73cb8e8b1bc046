#include "data/table.h"

#include "core/exception.h"

Table::Table(const Glib::ustring& name, const Glib::ustring& primary_key)
    : name(name), primary_key(primary_key)
{
}

void Table::add_column(const Glib::ustring& column_name, ColumnType type, int size, bool nullable)
{
    if (columns_by_name.count(column_name.raw()) != 0)
    {
        throw Exception(Glib::ustring::compose("Column '%1' already exists in table '%2'",
                                               column_name, name));
    }
    Column column = { static_cast<int>(columns.size()), column_name, type, size, nullable };
    columns.push_back(column);
    columns_by_name[column_name.raw()] = column;
}

void Table::add_unique_constraint(const std::vector<Glib::ustring>& column_names)
{
    Constraint constraint = { ConstraintTypeUnique, column_names };
    constraints.push_back(constraint);
}
