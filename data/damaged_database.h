#ifndef QUIVA_DATA_DAMAGED_DATABASE_H
#define QUIVA_DATA_DAMAGED_DATABASE_H

#include <ctime>
#include <glibmm/ustring.h>

class SQLiteException;

// A database file that could not be opened or checked, and what can be
// done about it.
struct DamagedDatabase
{
    Glib::ustring path;
    // What is wrong, in the user's words, with SQLite's own in brackets.
    Glib::ustring reason;
    // Where put_database_aside would keep it.
    Glib::ustring aside_path;
    // Whether its folder takes a new file (and the renames): without it
    // there is no fresh start.
    bool folder_writable;
};

DamagedDatabase describe_damaged_database(const Glib::ustring& path, const SQLiteException& failure, time_t now);

// Moves the file, with its log and index files, to damaged.aside_path, so
// that nothing of it is lost and a new database can take its place.
// SystemException "Failed to put the database '%1' aside as '%2'".
void put_database_aside(const DamagedDatabase& damaged);

#endif
