#include "core/exception.h"
#include "data/connection.h"
#include "data/sqlite_exception.h"
#include "data/statement.h"
#include "tests/support/database_test_support.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace {

std::string message_of(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const Glib::Exception& exception)
    {
        return exception.what();
    }
    return "(nothing thrown)";
}

class ConnectionTest : public testing::Test
{
protected:
    TemporaryFolder folder;
    std::string path = folder.file("quiva.db");
};

TEST_F(ConnectionTest, ReportsWhetherTheFileWasCreated)
{
    {
        Connection connection(path);
        EXPECT_TRUE(connection.get_database_created());
    }
    Connection again(path);
    EXPECT_FALSE(again.get_database_created());
    EXPECT_EQ("wal", query_value(path, "PRAGMA journal_mode"));
}

TEST_F(ConnectionTest, RefusesASecondOpenAndReopensAfterClose)
{
    Connection connection(path);
    EXPECT_EQ("Database connection already open", message_of([&] { connection.open(path); }));
    connection.close();
    connection.close();
    EXPECT_FALSE(connection.is_open());
    connection.open(path);
    EXPECT_TRUE(connection.is_open());
    EXPECT_FALSE(connection.get_database_created());
}

TEST_F(ConnectionTest, FileThatIsNotADatabaseIsReportedAndLeftAlone)
{
    std::vector<unsigned char> bytes(4096, 'x');
    write_file_bytes(path, bytes);
    std::string message = message_of([&] { Connection connection(path); });
    EXPECT_NE(std::string::npos, message.find("file is not a database")) << message;
    EXPECT_EQ(bytes, read_file_bytes(path));
}

TEST_F(ConnectionTest, DamagedDatabaseIsReportedAndLeftAlone)
{
    {
        Connection connection(path);
        Statement::execute(connection, "CREATE TABLE t (a INTEGER)");
    }
    std::vector<unsigned char> bytes = read_file_bytes(path);
    ASSERT_GE(bytes.size(), 8192u);
    struct Case
    {
        size_t from, to;
        const char* message;
    };
    const Case cases[] = {
        { 16, 100, "file is not a database" },              // the file header
        { 100, 8192, "database disk image is malformed" },  // the schema page
    };
    for (const Case& test : cases)
    {
        std::vector<unsigned char> damaged = bytes;
        for (size_t i = test.from; i < test.to; i++)
        {
            damaged[i] = 0xA5;
        }
        write_file_bytes(path, damaged);
        std::string message = message_of([&] {
            Connection connection(path);
            Statement::execute(connection, "SELECT * FROM t");
        });
        EXPECT_NE(std::string::npos, message.find(test.message)) << message;
        EXPECT_EQ(damaged, read_file_bytes(path));
    }
}

TEST_F(ConnectionTest, UnopenablePathNamesThePath)
{
    std::string missing = folder.file("no/such/folder/quiva.db");
    EXPECT_EQ("Failed to connect to Quiva database '" + missing + "': unable to open database file",
              message_of([&] { Connection connection(missing); }));
}

TEST_F(ConnectionTest, StatementErrorsCarrySQLiteMessages)
{
    Connection connection(path);
    Statement::execute(connection, "CREATE TABLE t (a INTEGER NOT NULL)");
    struct Case
    {
        const char* sql;
        const char* message;
    };
    const Case cases[] = {
        // SQLite leaves the tail after the token it stopped at.
        { "SELEC 1", "Failed to prepare statement:  1: near \"SELEC\": syntax error" },
        { "SELECT * FROM missing", "Failed to prepare statement: SELECT * FROM missing: no such table: missing" },
        { "SELECT 1; SELECT 2", "Prepared statement had remaining data:  SELECT 2: not an error" },
        { "   ", "Failed to create statement: not an error" },
        { "-- only a comment", "Failed to create statement: not an error" },
        { "INSERT INTO t VALUES (NULL)",
          "Failed to execute statement: INSERT INTO t VALUES (NULL): NOT NULL constraint failed: t.a" },
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(test.message, message_of([&] { Statement::execute(connection, test.sql); })) << test.sql;
    }
}

TEST_F(ConnectionTest, FailedStepIsReportedOnceAndGivesTheLockBack)
{
    Connection connection(path);
    Statement::execute(connection, "CREATE TABLE t (a INTEGER NOT NULL)");
    // The finalise after a failed step repeats the step's error; the step's
    // exception must be the one that arrives, and nothing may abort.
    EXPECT_NE(std::string::npos,
              message_of([&] { Statement::execute(connection, "INSERT INTO t VALUES (NULL)"); })
                  .find("Failed to execute statement"));
    auto other_thread = std::async(std::launch::async, [&] {
        Statement::execute(connection, "INSERT INTO t VALUES (1)");
        return true;
    });
    ASSERT_EQ(std::future_status::ready, other_thread.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(other_thread.get());
}

TEST_F(ConnectionTest, BusyFileIsRetriedUntilFree)
{
    Connection connection(path);
    Statement::execute(connection, "CREATE TABLE t (a INTEGER)");
    // Another process's writer, as far as the lock is concerned: a raw
    // handle that never takes it.
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
    char* error = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, &error));
    auto writer = std::async(std::launch::async, [&] { Statement::execute(connection, "INSERT INTO t VALUES (1)"); });
    EXPECT_EQ(std::future_status::timeout, writer.wait_for(std::chrono::milliseconds(200)));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(other, "COMMIT", nullptr, nullptr, &error));
    sqlite3_close(other);
    ASSERT_EQ(std::future_status::ready, writer.wait_for(std::chrono::seconds(10)));
    writer.get();
    EXPECT_EQ("1", query_value(path, "SELECT COUNT(*) FROM t"));
}

TEST_F(ConnectionTest, NamedParameters)
{
    Connection connection(path);
    Statement::execute(connection, "CREATE TABLE t (a INTEGER, b CHAR(10))");
    Statement insert(connection, "INSERT INTO t (a, b) VALUES (:a, :b)");
    EXPECT_EQ(2, insert.get_parameter_index(":b"));
    EXPECT_EQ("Unknown parameter name ':c'", message_of([&] { insert.get_parameter_index(":c"); }));
    Glib::ustring text = "it's; DROP TABLE t";
    insert.set_int_parameter(":a", 7);
    insert.set_string_parameter(":b", text);
    EXPECT_EQ(SQLITE_DONE, insert.step());
    insert.release();

    Statement select(connection, "SELECT a, b FROM t");
    ASSERT_EQ(SQLITE_ROW, select.step());
    EXPECT_EQ(7, select.get_int(0));
    EXPECT_EQ(text, select.get_text(1));
    EXPECT_EQ(SQLITE_DONE, select.step());
    select.release();
}

// A statement holds its connection's lock: another thread's statement on
// that connection waits for it, one on another core's connection does not.
TEST_F(ConnectionTest, StatementHoldsItsConnectionsLockAgainstOtherThreads)
{
    Connection first(path);
    Connection elsewhere(folder.file("other.db"));
    Statement::execute(first, "CREATE TABLE t (a INTEGER)");
    Statement::execute(elsewhere, "CREATE TABLE t (a INTEGER)");
    const struct
    {
        const char* name;
        Connection& other;
        bool waits;
    } cases[] = {{"same connection", first, true}, {"another core's connection", elsewhere, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::atomic<bool> inserted(false);
        std::future<void> other_thread;
        {
            Statement held(first, "SELECT 1");
            other_thread = std::async(std::launch::async, [&] {
                Statement::execute(c.other, "INSERT INTO t VALUES (1)");
                inserted = true;
            });
            if (c.waits)
            {
                // Long enough for the other thread to have run had it not waited.
                EXPECT_EQ(std::future_status::timeout, other_thread.wait_for(std::chrono::milliseconds(300)));
                EXPECT_FALSE(inserted);
            }
            else
            {
                EXPECT_EQ(std::future_status::ready, other_thread.wait_for(std::chrono::seconds(10)));
            }
            held.release();
        }
        ASSERT_EQ(std::future_status::ready, other_thread.wait_for(std::chrono::seconds(10)));
        EXPECT_TRUE(inserted);
    }
}

}
