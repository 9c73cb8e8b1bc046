#ifndef QUIVA_DATA_SCHEMA_H
#define QUIVA_DATA_SCHEMA_H

#include "data/table.h"

#include <map>
#include <string>

class Connection;

// Table definitions by name. Creating and dropping walk the tables in
// ascending name order.
class Schema
{
public:
    // Adds (or replaces) the definition under its name.
    Table& add_table(const Table& table);
    // Exception "Unknown table '%1'" when there is none of that name.
    const Table& get_table(const Glib::ustring& name) const;

    // "CREATE TABLE IF NOT EXISTS ..." for one table; Exception "Only
    // integers can be primary keys" for a Char primary key.
    static void create_table(Connection& connection, const Table& table);
    static Glib::ustring get_create_table_sql(const Table& table);

    void create(Connection& connection) const;
    // "DROP TABLE <name>" for each: a missing table makes it fail.
    void drop(Connection& connection) const;

    std::map<std::string, Table> tables; // byte order, whatever the locale
};

#endif
