#include "data/connection.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "data/checkpoint_thread.h"
#include "data/database_schema.h"
#include "data/sqlite_exception.h"
#include "data/statement.h"

#include <glib.h>
#include <glibmm/fileutils.h>

namespace {

// Once, before SQLite starts (it refuses afterwards, harmlessly): without
// its memory statistics, which the program never reads, an allocation of
// SQLite's takes no process-wide mutex, one per row and more in a save once
// other threads run.
void configure_sqlite()
{
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
}

}

Connection::Connection(const Glib::ustring& path)
    : schema(make_database_schema()), database(nullptr), database_created(false)
{
    open(path);
}

Connection::~Connection()
{
    close();
}

void Connection::open(const Glib::ustring& path)
{
    if (database != nullptr)
    {
        throw Exception("Database connection already open");
    }
    bool exists = Glib::file_test(path, Glib::FILE_TEST_EXISTS);
    g_debug("Database '%s' %s", path.c_str(), exists ? "exists" : "does not exist");
    g_debug("Opening database file '%s'", path.c_str());

    configure_sqlite();
    sqlite3* handle = nullptr;
    if (sqlite3_open(path.c_str(), &handle) != SQLITE_OK)
    {
        SQLiteException exception(handle,
            Glib::ustring::compose(_("Failed to connect to Quiva database '%1'"), path));
        sqlite3_close(handle);
        throw exception;
    }
    database = handle;
    database_created = !exists;
    // Until the file is accepted, closing it must not copy its log into it
    // and remove the log: a damaged file put aside keeps both as they were.
    keep_log_at_close(!database_created);

    // Settings of this connection only: nothing here writes to a file that
    // existed. Reading the schema version makes a file that is not a
    // database fail here, before anyone writes to it.
    try
    {
        Statement::execute(*this, "PRAGMA schema_version");
        // Big saves run in one transaction: its statement journals stay in
        // memory instead of temporary files.
        Statement::execute(*this, "PRAGMA temp_store=MEMORY");
        Statement::execute(*this, "PRAGMA synchronous=NORMAL");
        // Rows that REPLACE pushes out fire their delete triggers too.
        Statement::execute(*this, "PRAGMA recursive_triggers=ON");
        // In place of SQLite's own checkpointing after commits.
        sqlite3_wal_hook(database, &CheckpointThread::on_commit, nullptr);
        if (database_created)
        {
            // A new file is ours from the start. The page size only takes on
            // a file without pages, and WAL writes the first one.
            Statement::execute(*this, "PRAGMA page_size=8192");
            use_write_ahead_log();
        }
    }
    catch (...)
    {
        close();
        throw;
    }
}

void Connection::use_write_ahead_log()
{
    Statement::execute(*this, "PRAGMA journal_mode=WAL");
    keep_log_at_close(false);
}

void Connection::keep_log_at_close(bool keep)
{
    sqlite3_db_config(database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, keep ? 1 : 0, nullptr);
}

bool Connection::is_read_only() const
{
    return database != nullptr && sqlite3_db_readonly(database, "main") == 1;
}

void Connection::close()
{
    if (database != nullptr)
    {
        sqlite3_close(database);
        database = nullptr;
    }
}

int64_t Connection::get_last_insert_rowid() const
{
    return sqlite3_last_insert_rowid(database);
}

void Connection::vacuum()
{
    Statement::execute(*this, "VACUUM");
}
