#ifndef QUIVA_MANAGERS_SIDE_TABLE_H
#define QUIVA_MANAGERS_SIDE_TABLE_H

#include "data/data_table.h"
#include "data/table.h"

class Connection;

// A table beside the five of version 6, holding what they cannot: created
// when first needed, so a file that never needed it stays as it was, and
// ignored by older programs.

bool has_side_table(Connection& connection, const Table& table);
// Adds to an existing table the integer columns of table it lacks (a file
// from before they were needed), each 0 in every row.
void add_missing_columns(Connection& connection, const Table& table);
// Replaces every row with those of rows; a missing table is created unless
// there is nothing to write.
void rewrite_side_table(Connection& connection, const Table& table, DataTable& rows);

#endif
