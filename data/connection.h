#ifndef QUIVA_DATA_CONNECTION_H
#define QUIVA_DATA_CONNECTION_H

#include <cstdint>
#include <glibmm/ustring.h>
#include <sqlite3.h>

// One open SQLite database file. Every open sets WAL journalling, 8192-byte
// pages and NORMAL synchronisation. Several connections to one file may be
// open at once; all their statements share the process-wide database lock.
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
    void close();
    bool is_open() const { return database != nullptr; }

    // True when no file existed at the path when it was opened.
    bool get_database_created() const { return database_created; }
    int64_t get_last_insert_rowid() const;
    void vacuum();

    sqlite3* get_database() const { return database; }

private:
    sqlite3* database;
    bool database_created;
};

#endif
