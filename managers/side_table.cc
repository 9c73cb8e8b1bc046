#include "managers/side_table.h"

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

void rewrite_side_table(Connection& connection, const Table& table, DataTable& rows)
{
    if (rows.rows.empty() && !has_side_table(connection, table))
    {
        return;
    }
    Schema::create_table(connection, table);
    TableAdapter adapter(connection, table);
    adapter.delete_rows();
    adapter.replace_rows(rows);
}
