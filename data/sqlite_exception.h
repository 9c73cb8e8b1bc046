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
};

#endif
