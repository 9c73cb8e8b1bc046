#include "data/database_lock.h"

std::recursive_mutex& get_database_lock()
{
    static std::recursive_mutex database_lock;
    return database_lock;
}
