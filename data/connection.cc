#include "data/connection.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "data/sqlite_exception.h"
#include "data/statement.h"

#include <glib.h>
#include <glibmm/fileutils.h>

Connection::Connection(const Glib::ustring& path) : database(nullptr), database_created(false)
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

    // A file that is not a database (or is damaged) fails here, before
    // anything is written to it; it is closed and left as it was.
    try
    {
        // The page size only takes on a file that has no pages yet, and
        // switching to WAL writes the first page: so it goes first.
        Statement::execute(*this, "PRAGMA page_size=8192");
        Statement::execute(*this, "PRAGMA journal_mode=WAL");
        Statement::execute(*this, "PRAGMA synchronous=NORMAL");
    }
    catch (...)
    {
        close();
        throw;
    }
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
