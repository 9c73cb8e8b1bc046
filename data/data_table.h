#ifndef QUIVA_DATA_DATA_TABLE_H
#define QUIVA_DATA_DATA_TABLE_H

#include "data/row.h"
#include "data/table.h"

#include <vector>

// Rows to write, or the rows a select returned, with their own copy of the
// table's definition.
struct DataTable
{
    explicit DataTable(const Table& table) : table(table) {}

    Table table;
    std::vector<Row> rows;
};

#endif
