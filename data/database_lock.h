#ifndef QUIVA_DATA_DATABASE_LOCK_H
#define QUIVA_DATA_DATABASE_LOCK_H

#include <mutex>

// The one recursive lock that serialises all database work of all threads
// and connections: every Statement and Transaction holds it while alive.
std::recursive_mutex& get_database_lock();

#endif
