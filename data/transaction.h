#ifndef QUIVA_DATA_TRANSACTION_H
#define QUIVA_DATA_TRANSACTION_H

#include <mutex>

class Connection;

// One write transaction: takes its connection's database lock, then BEGIN IMMEDIATE, so
// another writer is met (and waited for, a bounded time) before anything is
// written rather than half-way. Without commit() the destructor rolls back,
// leaving the file as it was. One at a time per connection.
class Transaction
{
public:
    // SQLiteException when the file stays busy or cannot be written.
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // SQLiteException when COMMIT fails; the transaction is then rolled back.
    void commit();

private:
    std::unique_lock<std::recursive_mutex> lock;
    Connection& connection;
    bool open;
};

#endif
