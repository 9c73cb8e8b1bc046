#include "data/sqlite_exception.h"

namespace {

Glib::ustring compose_sqlite_message(sqlite3* database, const Glib::ustring& message)
{
    // sqlite3_errmsg copes with a null handle ("out of memory").
    return Glib::ustring::compose("%1: %2", message, sqlite3_errmsg(database));
}

}

SQLiteException::SQLiteException(sqlite3* database, const Glib::ustring& message)
    : Exception(compose_sqlite_message(database, message))
{
}

SQLiteException::~SQLiteException() throw() {}
