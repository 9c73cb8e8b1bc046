#ifndef QUIVA_DATA_SQLITE_EXCEPTION_H
#define QUIVA_DATA_SQLITE_EXCEPTION_H

#include "core/exception.h"

#include <sqlite3.h>

// A database failure: "<message>: <SQLite's current error message for the
// handle>", so the user sees what SQLite itself said.
class SQLiteException : public Exception
{
public:
    SQLiteException(sqlite3* database, const Glib::ustring& message);
    ~SQLiteException() throw() override;

    // SQLite's primary result code at the failure (SQLITE_CORRUPT, ...).
    int get_code() const { return code; }
    // SQLite's own words, without the message in front.
    const Glib::ustring& get_sqlite_message() const { return sqlite_message; }

private:
    int code;
    Glib::ustring sqlite_message;
};

#endif
