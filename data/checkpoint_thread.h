#ifndef QUIVA_DATA_CHECKPOINT_THREAD_H
#define QUIVA_DATA_CHECKPOINT_THREAD_H

#include "core/thread.h"
#include "data/connection.h"

#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <string>

// Copies a database file's write-ahead log back into the file on a thread
// and a connection of its own. SQLite does it inside the commit that lets
// the log reach 1000 pages, on the committing thread: the GUI thread for
// every save, where a changed guide makes it take a good part of a second.
// While one runs for a file, such a commit on any connection to that file
// (those opened later too) only wakes it.
//
// Its checkpoints are passive: they take none of the locks a reader or
// writer waits for, so they never make the program's own statements meet
// SQLITE_BUSY; what a reader still uses is left to a later one. It holds
// no database lock. Construct and destroy on one thread (the GUI's).
class CheckpointThread : public Thread
{
public:
    // Opens its own connection on path (SQLiteException as Connection) and
    // starts.
    explicit CheckpointThread(const Glib::ustring& path);
    // Commits checkpoint on their own again; a checkpoint under way is
    // finished, then the thread is joined and its connection closed.
    ~CheckpointThread() override;

    // Returns once every checkpoint asked for so far is done.
    void wait_until_idle();
    // Checkpoints done since the start.
    int get_checkpoint_count() const;

    // The hook of every connection (Connection::open): wakes the thread of
    // database's file, or checkpoints on the spot when none runs.
    static int on_commit(void* unused, sqlite3* database, const char* schema, int log_pages);

private:
    void run() override;
    void request();
    void checkpoint();
    bool serves(sqlite3* database) const;

    Connection connection;
    const std::string file_name;
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool requested = false;
    bool running = false;
    int checkpoint_count = 0;
};

#endif
