#include "data/statement.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "data/connection.h"
#include "data/sqlite_exception.h"

#include <chrono>
#include <glib.h>
#include <string>
#include <unistd.h>

namespace {

const useconds_t BUSY_RETRY_MICROSECONDS = 10000;

}

Statement::Statement(Connection& connection, const Glib::ustring& sql)
    : lock(connection.get_lock()), connection(connection), statement(nullptr), sql(sql)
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
    if (result == SQLITE_BUSY)
    {
        result = wait_while_busy();
    }
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE)
    {
        throw SQLiteException(connection.get_database(),
                              Glib::ustring::compose(_("Failed to execute statement: %1"), sql));
    }
    return result;
}

int Statement::wait_while_busy()
{
    // The lock stays held, so the rest of the program waits too: bounded,
    // so that a file another program keeps locked fails the work instead of
    // freezing the window.
    g_message("The database is in use by another program, waiting up to %d seconds", BUSY_WAIT_SECONDS);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(BUSY_WAIT_SECONDS);
    int result = SQLITE_BUSY;
    while (result == SQLITE_BUSY && std::chrono::steady_clock::now() < deadline)
    {
        usleep(BUSY_RETRY_MICROSECONDS);
        result = sqlite3_step(statement);
    }
    if (result == SQLITE_BUSY)
    {
        throw SQLiteException(connection.get_database(), Glib::ustring::compose(
            _("The database is in use by another program and stayed so for %1 seconds; nothing was written, the changes are kept for the next try"),
            std::to_string(BUSY_WAIT_SECONDS)));
    }
    g_message("The database is free again");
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

int64_t Statement::get_int64(int column)
{
    return sqlite3_column_int64(statement, column);
}

Glib::ustring Statement::get_text(int column)
{
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr)
    {
        return Glib::ustring();
    }
    // Byte length from SQLite: no second pass over the text.
    return Glib::ustring(text, text + sqlite3_column_bytes(statement, column));
}

const char* Statement::get_text_bytes(int column, size_t& length)
{
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    length = text == nullptr ? 0 : static_cast<size_t>(sqlite3_column_bytes(statement, column));
    return text == nullptr ? "" : text;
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

void Statement::set_int64_parameter(int index, int64_t value)
{
    check_bind(sqlite3_bind_int64(statement, index, value));
}

void Statement::set_int_parameter(const Glib::ustring& name, int value)
{
    set_int_parameter(get_parameter_index(name), value);
}

void Statement::set_string_parameter(int index, const Glib::ustring& value)
{
    check_bind(sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.bytes()), SQLITE_STATIC));
}

void Statement::set_text_parameter(int index, const char* bytes, size_t length)
{
    // A zero-length text must still be text, not NULL: never a null pointer.
    check_bind(sqlite3_bind_text(statement, index, bytes != nullptr ? bytes : "", static_cast<int>(length), SQLITE_STATIC));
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
