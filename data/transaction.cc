#include "data/transaction.h"

#include "data/connection.h"
#include "data/statement.h"

#include <glib.h>

Transaction::Transaction(Connection& connection)
    : lock(connection.get_lock()), connection(connection), open(false)
{
    Statement::execute(connection, "BEGIN IMMEDIATE");
    open = true;
}

Transaction::~Transaction()
{
    if (!open)
    {
        return;
    }
    // An error may already have ended the transaction (SQLite rolls back by
    // itself after some failures, such as a full disk).
    if (sqlite3_get_autocommit(connection.get_database()) == 0)
    {
        g_message("Rolling back the database changes");
        sqlite3_exec(connection.get_database(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit()
{
    Statement::execute(connection, "COMMIT");
    open = false;
}
