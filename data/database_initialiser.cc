#include "data/database_initialiser.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "data/connection.h"
#include "data/database_schema.h"
#include "data/table_adapter.h"

#include <glib.h>
#include <string>

namespace {

void write_version(TableAdapter& version_adapter, const Table& version_table)
{
    DataTable data_table(version_table);
    Row row;
    row["value"].int_value = DATABASE_VERSION;
    data_table.rows.push_back(row);
    version_adapter.replace_rows(data_table);
}

int read_version(TableAdapter& version_adapter)
{
    DataTable data_table = version_adapter.select_rows();
    return data_table.rows.empty() ? 0 : data_table.rows.front()["value"].int_value;
}

void rebuild(Connection& connection, const Schema& schema, TableAdapter& version_adapter)
{
    g_debug("Dropping Quiva schema");
    schema.drop(connection);
    g_debug("Vacuuming database");
    connection.vacuum();
    schema.create(connection);
    write_version(version_adapter, schema.get_table("version"));
}

}

bool initialise_database(Connection& connection, const Schema& schema,
                         const DatabaseVersionQuestion& ask)
{
    const Table& version_table = schema.get_table("version");
    Schema::create_table(connection, version_table);
    TableAdapter version_adapter(connection, version_table);

    if (connection.get_database_created())
    {
        schema.create(connection);
        write_version(version_adapter, version_table);
        return true;
    }

    int version = read_version(version_adapter);
    g_debug("Required Database version: %d", DATABASE_VERSION);
    g_debug("Actual Database version: %d", version);
    if (version == DATABASE_VERSION)
    {
        return true;
    }
    if (!ask)
    {
        throw Exception(Glib::ustring::compose(
            _("The database has version %1, this program needs version %2, and there is no way to ask whether to rebuild it"),
            std::to_string(version), std::to_string(DATABASE_VERSION)));
    }
    if (ask() != 0)
    {
        return false;
    }
    rebuild(connection, schema, version_adapter);
    return true;
}
