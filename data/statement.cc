#include "data/statement.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "data/connection.h"
#include "data/sqlite_exception.h"

#include <glib.h>
#include <unistd.h>

namespace {

// Serialises all database work of all threads and connections.
std::recursive_mutex& get_database_lock()
{
    static std::recursive_mutex database_lock;
    return database_lock;
}

const useconds_t BUSY_RETRY_MICROSECONDS = 10000;

}

Statement::Statement(Connection& connection, const Glib::ustring& sql)
    : lock(get_database_lock()), connection(connection), statement(nullptr), sql(sql)
{
    sqlite3* database = connection.get_database();
    const char* tail = nullptr;
    int result = sqlite3_prepare_v2(database, this->sql.c_str(), -1, &statement, &tail);
    bool remaining = tail != nullptr && *tail != '\0';
    if (result != SQLITE_OK)
    {
        throw SQLiteException(database, Glib::ustring::compose(_("Failed to prepare statement: %1"),
                                                               remaining ? Glib::ustring(tail) : this->sql));
    }
    if (remaining)
    {
        SQLiteException exception(database,
            Glib::ustring::compose(_("Prepared statement had remaining data: %1"), Glib::ustring(tail)));
        sqlite3_finalize(statement);
        statement = nullptr;
        throw exception;
    }
    if (statement == nullptr)
    {
        throw SQLiteException(database, _("Failed to create statement"));
    }
}

Statement::~Statement()
{
    if (statement != nullptr)
    {
        // The result repeats the last step's error, which is already being
        // reported (or was, by step()).
        sqlite3_finalize(statement);
    }
}

int Statement::step()
{
    int result = sqlite3_step(statement);
    while (result == SQLITE_BUSY)
    {
        g_debug("Database busy, trying again");
        usleep(BUSY_RETRY_MICROSECONDS);
        result = sqlite3_step(statement);
    }
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
    {
        throw SQLiteException(connection.get_database(),
                              Glib::ustring::compose(_("Failed to execute statement: %1"), sql));
    }
    return result;
}

void Statement::reset()
{
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

int Statement::get_int(int column)
{
    return sqlite3_column_int(statement, column);
}

Glib::ustring Statement::get_text(int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text == nullptr ? Glib::ustring() : Glib::ustring(reinterpret_cast<const char*>(text));
}

int Statement::get_parameter_index(const Glib::ustring& name)
{
    int index = sqlite3_bind_parameter_index(statement, name.c_str());
    if (index == 0)
    {
        throw Exception(Glib::ustring::compose("Unknown parameter name '%1'", name));
    }
    return index;
}

void Statement::set_int_parameter(int index, int value)
{
    check_bind(sqlite3_bind_int(statement, index, value));
}

void Statement::set_int_parameter(const Glib::ustring& name, int value)
{
    set_int_parameter(get_parameter_index(name), value);
}

void Statement::set_string_parameter(int index, const Glib::ustring& value)
{
    check_bind(sqlite3_bind_text(statement, index, value.c_str(), value.bytes(), SQLITE_STATIC));
}

void Statement::set_string_parameter(const Glib::ustring& name, const Glib::ustring& value)
{
    set_string_parameter(get_parameter_index(name), value);
}

void Statement::check_bind(int result)
{
    if (result != SQLITE_OK)
    {
        throw SQLiteException(connection.get_database(),
                              Glib::ustring::compose(_("Failed to bind parameter: %1"), sql));
    }
}

void Statement::release()
{
    if (!lock.owns_lock())
    {
        return;
    }
    sqlite3_stmt* handle = statement;
    statement = nullptr;
    if (sqlite3_finalize(handle) != SQLITE_OK)
    {
        // The message is read while the lock still keeps other threads off.
        SQLiteException exception(connection.get_database(), _("Failed to finalise statement"));
        lock.unlock();
        throw exception;
    }
    lock.unlock();
}

void Statement::execute(Connection& connection, const Glib::ustring& sql)
{
    Statement statement(connection, sql);
    statement.step();
    statement.release();
}
