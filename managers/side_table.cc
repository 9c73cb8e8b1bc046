#include "managers/side_table.h"

#include <set>
#include <sqlite3.h>

#include "data/connection.h"
#include "data/schema.h"
#include "data/statement.h"
#include "data/table_adapter.h"

bool has_side_table(Connection& connection, const Table& table)
{
    Statement statement(connection, Glib::ustring::compose(
        "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '%1'", table.name));
    statement.step();
    const bool found = statement.get_int(0) > 0;
    statement.release();
    return found;
}

void add_missing_columns(Connection& connection, const Table& table)
{
    std::set<std::string> present;
    Statement statement(connection, "PRAGMA table_info(" + table.name + ")");
    while (statement.step() == SQLITE_ROW)
    {
        present.insert(statement.get_text(1));
    }
    statement.release();
    for (const Column& column : table.columns)
    {
        if (present.count(column.name) == 0)
        {
            g_message("Adding column '%s' to table '%s'", column.name.c_str(), table.name.c_str());
            Statement::execute(connection, Glib::ustring::compose("ALTER TABLE %1 ADD COLUMN %2 INTEGER NOT NULL "
                                                                  "DEFAULT 0", table.name, column.name));
        }
    }
}

void rewrite_side_table(Connection& connection, const Table& table, DataTable& rows)
{
    if (rows.rows.empty() && !has_side_table(connection, table))
    {
        return;
    }
    Schema::create_table(connection, table);
    add_missing_columns(connection, table);
    TableAdapter adapter(connection, table);
    adapter.delete_rows();
    adapter.replace_rows(rows);
}
