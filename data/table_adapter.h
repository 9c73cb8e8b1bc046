#ifndef QUIVA_DATA_TABLE_ADAPTER_H
#define QUIVA_DATA_TABLE_ADAPTER_H

#include "data/data_table.h"
#include "data/statement.h"

class Connection;

// Generates the SQL for one table once and moves rows between the database
// and DataTables. Callers supply only WHERE, ORDER BY and SET fragments made
// of column names and numbers; record values always travel as bound
// parameters. Cheap: make one per table per load or save. Each row operation
// prepares, runs and releases its own statement; inside a Transaction the
// rows commit together. For many rows the prepare_ operations hand out one
// statement to bind, step and reset again and again: its parameters and
// result columns are numbered by the table's columns (parameter
// get_column_index + 1, result column get_column_index).
class TableAdapter
{
public:
    // Exception "Failed to create TableAdapter: Table has no columns".
    TableAdapter(Connection& connection, const Table& table);

    // Either fragment may be empty.
    DataTable select_rows(const Glib::ustring& where = Glib::ustring(),
                          const Glib::ustring& order_by = Glib::ustring());
    // REPLACE for every row; a row whose primary key is 0 gets a new id,
    // written back through its auto_increment when that points at 0.
    void replace_rows(DataTable& data_table);
    // An empty fragment deletes every row.
    void delete_rows(const Glib::ustring& where = Glib::ustring());
    void delete_row(int id);
    void update_rows(const Glib::ustring& set, const Glib::ustring& where = Glib::ustring());

    // where may name parameters of its own (":channel_id"), which follow
    // the column parameters when the statement has those.
    Statement prepare_select(const Glib::ustring& where, const Glib::ustring& order_by);
    // A primary key left unbound (as after reset) gets a new id.
    Statement prepare_replace();
    Statement prepare_delete(const Glib::ustring& where);
    // Exception "Unknown column '%1' in table '%2'".
    int get_column_index(const Glib::ustring& column_name) const;

    const Glib::ustring& get_select_command() const { return select_command; }
    const Glib::ustring& get_replace_command() const { return replace_command; }
    const Glib::ustring& get_delete_command() const { return delete_command; }
    const Glib::ustring& get_update_command() const { return update_command; }

private:
    static void bind_row(class Statement& statement, const Table& definition,
                         const std::vector<int>& parameters, int primary_key, Row& row);

    Connection& connection;
    const Table& table;
    Glib::ustring select_command;
    Glib::ustring replace_command;
    Glib::ustring delete_command;
    Glib::ustring update_command;
};

#endif
