#include "data/database_initialiser.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "data/connection.h"
#include "data/database_schema.h"
#include "data/statement.h"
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

bool has_table(Connection& connection, const Glib::ustring& name)
{
    Statement statement(connection, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = :name");
    statement.set_string_parameter(":name", name);
    statement.step();
    const bool found = statement.get_int(0) > 0;
    statement.release();
    return found;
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
    TableAdapter version_adapter(connection, version_table);

    if (connection.get_database_created())
    {
        Schema::create_table(connection, version_table);
        schema.create(connection);
        write_version(version_adapter, version_table);
        return true;
    }

    // A file without the version table (very old, or another program's) is
    // version 0; it gets the table only if the user agrees to the rebuild,
    // so a refusal leaves the file exactly as it was.
    int version = has_table(connection, "version") ? read_version(version_adapter) : 0;
    g_debug("Required Database version: %d", DATABASE_VERSION);
    g_debug("Actual Database version: %d", version);
    const bool read_only = connection.is_read_only();
    if (version == DATABASE_VERSION)
    {
        if (read_only)
        {
            g_message("The database file is read-only: changes to channels, the guide and scheduled recordings cannot be saved");
        }
        else
        {
            // Only now that the file is known to be ours.
            connection.use_write_ahead_log();
        }
        return true;
    }
    if (read_only)
    {
        throw Exception(Glib::ustring::compose(
            _("The database has version %1, this program needs version %2, and the file is read-only, so it cannot be rebuilt"),
            std::to_string(version), std::to_string(DATABASE_VERSION)));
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
    connection.use_write_ahead_log();
    Schema::create_table(connection, version_table);
    rebuild(connection, schema, version_adapter);
    return true;
}
