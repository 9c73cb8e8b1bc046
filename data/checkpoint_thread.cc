#include "data/checkpoint_thread.h"

#include <algorithm>
#include <cstring>
#include <glib.h>
#include <string>
#include <vector>

namespace {

// SQLite's own threshold for checkpointing after a commit.
const int CHECKPOINT_LOG_PAGES = 1000;

std::mutex& running_threads_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// Under running_threads_mutex.
std::vector<CheckpointThread*>& running_threads()
{
    static std::vector<CheckpointThread*> threads;
    return threads;
}

// The full path SQLite resolved; empty for a database in memory.
std::string get_file_name(sqlite3* database)
{
    const char* name = sqlite3_db_filename(database, "main");
    return name != nullptr ? name : "";
}

}

CheckpointThread::CheckpointThread(const Glib::ustring& path)
    : Thread("Checkpoint Thread", true), connection(path), file_name(get_file_name(connection.get_database()))
{
    start();
    std::lock_guard<std::mutex> guard(running_threads_mutex());
    running_threads().push_back(this);
}

CheckpointThread::~CheckpointThread()
{
    {
        std::lock_guard<std::mutex> guard(running_threads_mutex());
        auto& threads = running_threads();
        threads.erase(std::remove(threads.begin(), threads.end(), this), threads.end());
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        terminate();
    }
    changed.notify_all();
    // Before the members go: run() uses them.
    join(false);
}

void CheckpointThread::wait_until_idle()
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return !requested && !running; });
}

int CheckpointThread::get_checkpoint_count() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return checkpoint_count;
}

int CheckpointThread::on_commit(void*, sqlite3* database, const char* schema, int log_pages)
{
    if (log_pages < CHECKPOINT_LOG_PAGES)
    {
        return SQLITE_OK;
    }
    if (strcmp(schema, "main") == 0)
    {
        std::lock_guard<std::mutex> guard(running_threads_mutex());
        for (CheckpointThread* thread : running_threads())
        {
            if (thread->serves(database))
            {
                thread->request();
                return SQLITE_OK;
            }
        }
    }
    // What SQLite's own hook does; its failure is no failure of the commit.
    sqlite3_wal_checkpoint(database, schema);
    return SQLITE_OK;
}

void CheckpointThread::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    while (true)
    {
        // A request that came with the end is still served: the log of the
        // last save is copied before the program closes the file.
        changed.wait(lock, [this] { return requested || is_terminated(); });
        if (!requested)
        {
            break;
        }
        requested = false;
        running = true;
        lock.unlock();
        checkpoint();
        lock.lock();
        running = false;
        checkpoint_count++;
        changed.notify_all();
    }
}

void CheckpointThread::request()
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        requested = true;
    }
    changed.notify_all();
}

void CheckpointThread::checkpoint()
{
    sqlite3* database = connection.get_database();
    int log_pages = 0;
    int copied_pages = 0;
    const int result = sqlite3_wal_checkpoint_v2(database, "main", SQLITE_CHECKPOINT_PASSIVE, &log_pages, &copied_pages);
    if (result == SQLITE_OK)
    {
        g_debug("Database log checkpointed: %d of %d pages copied", copied_pages, log_pages);
    }
    else if (result == SQLITE_BUSY)
    {
        // Another program is checkpointing the same file.
        g_debug("Database log checkpoint skipped: %s", sqlite3_errmsg(database));
    }
    else
    {
        g_message("Database log checkpoint failed: %s", sqlite3_errmsg(database));
    }
}

bool CheckpointThread::serves(sqlite3* database) const
{
    return !file_name.empty() && get_file_name(database) == file_name;
}
