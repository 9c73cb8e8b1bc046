#include "data/sqlite_exception.h"

SQLiteException::SQLiteException(sqlite3* database, const Glib::ustring& message)
    // sqlite3_errmsg copes with a null handle ("out of memory").
    : Exception(Glib::ustring::compose("%1: %2", message, sqlite3_errmsg(database))),
      code(database != nullptr ? sqlite3_errcode(database) & 0xff : SQLITE_NOMEM),
      sqlite_message(sqlite3_errmsg(database))
{
}

SQLiteException::~SQLiteException() throw() {}
