#ifndef QUIVA_DATA_DATABASE_INITIALISER_H
#define QUIVA_DATA_DATABASE_INITIALISER_H

#include <functional>

class Connection;
class Schema;

// Asks the user whether an out-of-date database may be rebuilt and returns
// the dialog's response id: 0 means delete the old data and start afresh.
// The user interface installs one; it throws Exception when it cannot ask
// (for example the dialog is missing from the UI file).
typedef std::function<int()> DatabaseVersionQuestion;

// Creates the tables in a new file, or checks the version of an existing
// one: a file of another version is rebuilt only when ask answers 0.
// Returns true when the database is ready, false when the rebuild was
// declined (the file is then left untouched). Without a way to ask (ask
// empty) an out-of-date file raises Exception rather than being used
// unchecked. Nothing is written to an existing file before its version has
// been accepted. A read-only file of the right version is ready (logged:
// changes cannot be saved; Connection::is_read_only tells the caller); one
// of another version raises Exception, since it cannot be rebuilt. SQL
// failures propagate as SQLiteException.
bool initialise_database(Connection& connection, const Schema& schema,
                         const DatabaseVersionQuestion& ask);

#endif
