#ifndef QUIVA_DATA_STATEMENT_H
#define QUIVA_DATA_STATEMENT_H

#include <cstdint>
#include <glibmm/ustring.h>
#include <mutex>
#include <sqlite3.h>

class Connection;

// One prepared SQL statement. It holds its connection's recursive database
// lock from before preparation until it is finalised, so one thread's batch
// runs without another thread's statements on that connection in between. Made by the data
// layer itself; the rest of the program gets its statements from
// TableAdapter (prepare_select, prepare_replace, prepare_delete).
class Statement
{
public:
    // Takes the lock, then prepares exactly one statement from sql;
    // SQLiteException when that fails or text is left over.
    Statement(Connection& connection, const Glib::ustring& sql);
    // Finalises quietly when release() was not reached: an exception on its
    // way out is the failure to report, not finalise's repeat of it.
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // A file busy with another program's writer is retried every 10 ms
    // for this long (holding the lock), each wait logged; then step raises.
    static constexpr int BUSY_WAIT_SECONDS = 5;

    // SQLITE_OK, SQLITE_ROW or SQLITE_DONE; anything else raises, a file
    // still busy after BUSY_WAIT_SECONDS with "The database is in use by
    // another program ...".
    int step();
    // Rewinds and clears every binding.
    void reset();

    int get_int(int column);
    int64_t get_int64(int column);
    // The empty string for NULL.
    Glib::ustring get_text(int column);
    // The same as bytes, valid until the next step or reset.
    const char* get_text_bytes(int column, size_t& length);

    // Exception "Unknown parameter name '%1'" when the statement lacks it.
    int get_parameter_index(const Glib::ustring& name);
    void set_int_parameter(int index, int value);
    void set_int_parameter(const Glib::ustring& name, int value);
    void set_int64_parameter(int index, int64_t value);
    // The text is not copied: it must stay alive and unchanged until the
    // statement has been stepped.
    void set_string_parameter(int index, const Glib::ustring& value);
    void set_string_parameter(const Glib::ustring& name, const Glib::ustring& value);
    // The same for bytes that are not a string of their own.
    void set_text_parameter(int index, const char* bytes, size_t length);

    // Prepares sql, steps it once and releases it.
    static void execute(Connection& connection, const Glib::ustring& sql);

    // Finalises, then gives the lock back; SQLiteException "Failed to
    // finalise statement" when SQLite reports an error.
    void release();

private:
    void check_bind(int result);
    int wait_while_busy();

    std::unique_lock<std::recursive_mutex> lock;
    Connection& connection;
    sqlite3_stmt* statement;
    Glib::ustring sql;
};

#endif
