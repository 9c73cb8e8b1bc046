#include "data/schema.h"

#include "core/exception.h"
#include "data/connection.h"
#include "data/statement.h"

#include <glib.h>
#include <string>

namespace {

Glib::ustring get_column_definition(const Table& table, const Column& column)
{
    Glib::ustring definition = column.name + " ";
    if (column.type == Integer)
    {
        definition += "INTEGER";
    }
    else
    {
        definition += "CHAR(" + std::to_string(column.size) + ")";
    }
    if (column.name == table.primary_key)
    {
        if (column.type != Integer)
        {
            throw Exception("Only integers can be primary keys");
        }
        definition += " PRIMARY KEY AUTOINCREMENT";
    }
    else if (!column.nullable)
    {
        definition += " NOT NULL";
    }
    return definition;
}

Glib::ustring join(const std::vector<Glib::ustring>& names)
{
    Glib::ustring text;
    for (const Glib::ustring& name : names)
    {
        if (!text.empty())
        {
            text += ", ";
        }
        text += name;
    }
    return text;
}

}

Table& Schema::add_table(const Table& table)
{
    return tables[table.name.raw()] = table;
}

const Table& Schema::get_table(const Glib::ustring& name) const
{
    auto found = tables.find(name.raw());
    if (found == tables.end())
    {
        throw Exception(Glib::ustring::compose("Unknown table '%1'", name));
    }
    return found->second;
}

Glib::ustring Schema::get_create_table_sql(const Table& table)
{
    std::vector<Glib::ustring> definitions;
    for (const Column& column : table.columns)
    {
        definitions.push_back(get_column_definition(table, column));
    }
    Glib::ustring sql = "CREATE TABLE IF NOT EXISTS " + table.name + " (" + join(definitions);
    for (const Constraint& constraint : table.constraints)
    {
        if (constraint.type == ConstraintTypeUnique)
        {
            sql += ", UNIQUE (" + join(constraint.columns) + ")";
        }
    }
    return sql + ");";
}

void Schema::create_table(Connection& connection, const Table& table)
{
    g_debug("Initialising table '%s'", table.name.c_str());
    Statement::execute(connection, get_create_table_sql(table));
}

void Schema::create(Connection& connection) const
{
    for (const auto& entry : tables)
    {
        create_table(connection, entry.second);
    }
}

void Schema::drop(Connection& connection) const
{
    for (const auto& entry : tables)
    {
        g_debug("Dropping table '%s'", entry.first.c_str());
        // An older file need not hold every table; its rebuild must not fail on one.
        Statement::execute(connection, Glib::ustring::compose("DROP TABLE IF EXISTS %1", Glib::ustring(entry.first)));
    }
}
