#ifndef QUIVA_DATA_CONNECTION_H
#define QUIVA_DATA_CONNECTION_H

#include "data/schema.h"

#include <cstdint>
#include <glibmm/ustring.h>
#include <mutex>
#include <sqlite3.h>

// One open SQLite database file, with NORMAL synchronisation and temporary
// data in memory. Opening writes nothing to a file that existed: a new file
// gets 8192-byte pages and WAL journalling at once, an existing one only
// through use_write_ahead_log once its schema has been accepted. Several
// connections to one file may be open at once; each has its own database
// lock, which its statements and transactions hold (other connections meet
// them through SQLite's file locks). Commits leave checkpoints of the log to
// the file's CheckpointThread while one runs.
class Connection
{
public:
    // Opens path at once; see open.
    explicit Connection(const Glib::ustring& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Creates the file when missing. Exception "Database connection already
    // open" when open; SQLiteException when SQLite cannot open it or the
    // file is not a database (the file is then left as it was).
    void open(const Glib::ustring& path);
    // Switches the file to WAL journalling (a no-op when it already is).
    // Until then an existing file's log stays as it is at close.
    void use_write_ahead_log();
    // True when SQLite could open the file for reading only.
    bool is_read_only() const;
    void close();
    bool is_open() const { return database != nullptr; }

    // True when no file existed at the path when it was opened.
    bool get_database_created() const { return database_created; }
    int64_t get_last_insert_rowid() const;
    void vacuum();

    sqlite3* get_database() const { return database; }
    // Serialises this connection's work across threads: every Statement and
    // Transaction on it holds the lock while alive.
    std::recursive_mutex& get_lock() const { return lock; }
    // The program's tables, as the file is to hold them.
    const Schema& get_schema() const { return schema; }

private:
    void keep_log_at_close(bool keep);

    mutable std::recursive_mutex lock;
    const Schema schema;
    sqlite3* database;
    bool database_created;
};

#endif
