#include "data/table_adapter.h"

#include "core/exception.h"
#include "data/connection.h"
#include "data/statement.h"

#include <glib.h>
#include <string>

TableAdapter::TableAdapter(Connection& connection, const Table& table)
    : connection(connection), table(table)
{
    if (table.columns.empty())
    {
        throw Exception("Failed to create TableAdapter: Table has no columns");
    }
    Glib::ustring fields;
    Glib::ustring parameters;
    for (const Column& column : table.columns)
    {
        if (!fields.empty())
        {
            fields += ", ";
            parameters += ", ";
        }
        fields += column.name;
        parameters += ":" + column.name;
    }
    select_command = Glib::ustring::compose("SELECT %1 FROM %2", fields, table.name);
    replace_command = Glib::ustring::compose("REPLACE INTO %1 (%2) VALUES (%3)", table.name, fields, parameters);
    delete_command = Glib::ustring::compose("DELETE FROM %1", table.name);
    update_command = Glib::ustring::compose("UPDATE %1 SET", table.name);
}

Statement TableAdapter::prepare_select(const Glib::ustring& where, const Glib::ustring& order_by)
{
    Glib::ustring sql = select_command;
    if (!where.empty())
    {
        sql += Glib::ustring::compose(" WHERE %1", where);
    }
    if (!order_by.empty())
    {
        sql += Glib::ustring::compose(" ORDER BY %1", order_by);
    }
    return Statement(connection, sql);
}

Statement TableAdapter::prepare_replace()
{
    return Statement(connection, replace_command);
}

Statement TableAdapter::prepare_delete(const Glib::ustring& where)
{
    return Statement(connection, where.empty() ? delete_command : Glib::ustring::compose("%1 WHERE %2", delete_command, where));
}

int TableAdapter::get_column_index(const Glib::ustring& column_name) const
{
    auto found = table.columns_by_name.find(column_name.raw());
    if (found == table.columns_by_name.end())
    {
        throw Exception(Glib::ustring::compose("Unknown column '%1' in table '%2'", column_name, table.name));
    }
    return found->second.index;
}

DataTable TableAdapter::select_rows(const Glib::ustring& where, const Glib::ustring& order_by)
{
    Statement statement = prepare_select(where, order_by);
    DataTable data_table(table);
    while (statement.step() == SQLITE_ROW)
    {
        Row row;
        for (const Column& column : table.columns)
        {
            if (column.type == Integer)
            {
                row[column.name].int_value = statement.get_int64(column.index);
            }
            else
            {
                row[column.name].string_value = statement.get_text(column.index);
            }
        }
        data_table.rows.push_back(std::move(row));
    }
    statement.release();
    return data_table;
}

void TableAdapter::bind_row(Statement& statement, const Table& definition,
                            const std::vector<int>& parameters, int primary_key, Row& row)
{
    for (const Column& column : definition.columns)
    {
        Value& value = row[column.name];
        if (column.index == primary_key && value.int_value == 0)
        {
            // Left unbound (NULL), so SQLite assigns the next id.
            continue;
        }
        int parameter = parameters[column.index];
        if (column.type == Integer)
        {
            statement.set_int64_parameter(parameter, value.int_value);
        }
        else
        {
            statement.set_string_parameter(parameter, value.string_value);
        }
    }
}

void TableAdapter::replace_rows(DataTable& data_table)
{
    Statement statement(connection, replace_command);
    // Looked up once per batch rather than once per value.
    std::vector<int> parameters;
    int primary_key = -1;
    for (const Column& column : data_table.table.columns)
    {
        parameters.push_back(statement.get_parameter_index(":" + column.name));
        if (column.name.raw() == data_table.table.primary_key.raw())
        {
            primary_key = column.index;
        }
    }
    for (Row& row : data_table.rows)
    {
        bind_row(statement, data_table.table, parameters, primary_key, row);
        statement.step();
        if (row.auto_increment != nullptr && *row.auto_increment == 0)
        {
            *row.auto_increment = static_cast<int>(connection.get_last_insert_rowid());
            g_debug("%s row replaced for id %d", table.name.c_str(), *row.auto_increment);
        }
        statement.reset();
    }
    statement.release();
}

void TableAdapter::delete_rows(const Glib::ustring& where)
{
    Statement statement = prepare_delete(where);
    statement.step();
    statement.release();
}

void TableAdapter::delete_row(int id)
{
    delete_rows(Glib::ustring::compose("%1 = %2", table.primary_key, std::to_string(id)));
}

void TableAdapter::update_rows(const Glib::ustring& set, const Glib::ustring& where)
{
    Glib::ustring sql = update_command;
    if (!set.empty())
    {
        sql += Glib::ustring::compose(" %1", set);
    }
    if (!where.empty())
    {
        sql += Glib::ustring::compose(" WHERE %1", where);
    }
    Statement::execute(connection, sql);
}
