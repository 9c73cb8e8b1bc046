#include "data/checkpoint_thread.h"
#include "data/connection.h"
#include "data/statement.h"
#include "data/transaction.h"
#include "tests/support/database_test_support.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class CheckpointThreadTest : public testing::Test
{
protected:
    CheckpointThreadTest()
    {
        Statement::execute(connection, "CREATE TABLE big (id INTEGER PRIMARY KEY, text CHAR(1000))");
        sqlite3_wal_checkpoint(connection.get_database(), "main");
    }

    // One commit of rows enough for a log well past SQLite's 1000 pages.
    static void commit_big(Connection& on, int first_id)
    {
        Transaction transaction(on);
        Statement insert(on, "INSERT INTO big VALUES (?, ?)");
        const std::string text(6000, 'x');
        for (int id = first_id; id < first_id + 2000; id++)
        {
            insert.set_int_parameter(1, id);
            insert.set_text_parameter(2, text.data(), text.size());
            insert.step();
            insert.reset();
        }
        transaction.commit();
    }

    // The rows the database file itself holds, without its log: what a
    // checkpoint has copied.
    std::string rows_in_file_alone(const std::string& of)
    {
        const std::string copy = folder.file("copy.db");
        unlink((copy + "-wal").c_str());
        write_file_bytes(copy, read_file_bytes(of));
        return query_value(copy, "SELECT COUNT(*) FROM big");
    }

    TemporaryFolder folder;
    std::string path = folder.file("quiva.db");
    Connection connection{ path };
};

TEST_F(CheckpointThreadTest, CommitsOfItsFileLeaveTheCheckpointToTheThread)
{
    CheckpointThread checkpoints(path);
    commit_big(connection, 0);
    checkpoints.wait_until_idle();
    EXPECT_EQ(1, checkpoints.get_checkpoint_count());
    EXPECT_EQ("2000", rows_in_file_alone(path));

    // A connection opened later is served too; one to another file is not,
    // and checkpoints in its commit as SQLite would.
    Connection later(path);
    commit_big(later, 2000);
    const std::string other_path = folder.file("other.db");
    Connection other(other_path);
    Statement::execute(other, "CREATE TABLE big (id INTEGER PRIMARY KEY, text CHAR(1000))");
    sqlite3_wal_checkpoint(other.get_database(), "main");
    commit_big(other, 0);
    EXPECT_EQ("2000", rows_in_file_alone(other_path));
    checkpoints.wait_until_idle();
    EXPECT_EQ(2, checkpoints.get_checkpoint_count());
    EXPECT_EQ("4000", rows_in_file_alone(path));
}

TEST_F(CheckpointThreadTest, SmallCommitsAskForNoCheckpoint)
{
    CheckpointThread checkpoints(path);
    Statement::execute(connection, "INSERT INTO big VALUES (1, 'small')");
    checkpoints.wait_until_idle();
    EXPECT_EQ(0, checkpoints.get_checkpoint_count());
    EXPECT_EQ("0", rows_in_file_alone(path));
}

TEST_F(CheckpointThreadTest, EndingServesTheLastRequestAndCommitsCheckpointThemselvesAgain)
{
    {
        CheckpointThread checkpoints(path);
        commit_big(connection, 0);
    }
    EXPECT_EQ("2000", rows_in_file_alone(path));
    commit_big(connection, 2000);
    EXPECT_EQ("4000", rows_in_file_alone(path));
}

TEST_F(CheckpointThreadTest, ReadersAndWritersBesideItNeverFindTheFileBusy)
{
    CheckpointThread checkpoints(path);
    Connection reader(path);
    LogCapture log;
    for (int round = 0; round < 5; round++)
    {
        commit_big(connection, round * 2000);
        // Right away, while the thread copies: another connection reads it
        // all and writes beside it.
        {
            Statement count(reader, "SELECT COUNT(*) FROM big");
            ASSERT_EQ(SQLITE_ROW, count.step());
            EXPECT_EQ(round * 2001 + 2000, count.get_int(0));
        }
        Statement::execute(reader, "INSERT INTO big VALUES (" + std::to_string(100000 + round) + ", 'beside')");
    }
    // A small commit stays in the log until a big one asks for a copy: the
    // last one does, after everything beside it.
    commit_big(connection, 20000);
    checkpoints.wait_until_idle();
    EXPECT_EQ(0, log.count_containing("in use by another program"));
    EXPECT_EQ("12005", rows_in_file_alone(path));
}

TEST_F(CheckpointThreadTest, ClosedFileOpensInTheCommandLineToolWithEverything)
{
    {
        CheckpointThread checkpoints(path);
        commit_big(connection, 0);
        Statement::execute(connection, "INSERT INTO big VALUES (5000, 'last')");
    }
    connection.close();
    EXPECT_NE(0, access((path + "-wal").c_str(), F_OK)) << "the log is copied and removed with the last connection";
    std::string output;
    FILE* tool = popen(("sqlite3 '" + path + "' 'PRAGMA integrity_check; SELECT COUNT(*) FROM big;'").c_str(), "r");
    ASSERT_NE(nullptr, tool);
    char buffer[256];
    while (fgets(buffer, sizeof buffer, tool) != nullptr)
    {
        output += buffer;
    }
    EXPECT_EQ(0, pclose(tool));
    EXPECT_EQ("ok\n2001\n", output);
}

}
