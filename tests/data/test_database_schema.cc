#include "core/exception.h"
#include "data/connection.h"
#include "data/database_initialiser.h"
#include "data/database_schema.h"
#include "data/sqlite_exception.h"
#include "data/statement.h"
#include "data/table_adapter.h"
#include "tests/support/database_test_support.h"

#include "tests/support/log_capture.h"

#include <glibmm/fileutils.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

const char* const CREATE_STATEMENTS[] = {
    "CREATE TABLE IF NOT EXISTS channel (channel_id INTEGER PRIMARY KEY AUTOINCREMENT, name CHAR(50) NOT NULL, "
    "type INTEGER NOT NULL, sort_order INTEGER NOT NULL, mrl CHAR(1024), service_id INTEGER, frequency INTEGER, "
    "inversion INTEGER, bandwidth INTEGER, code_rate_hp INTEGER, code_rate_lp INTEGER, constellation INTEGER, "
    "transmission_mode INTEGER, guard_interval INTEGER, hierarchy_information INTEGER, symbol_rate INTEGER, "
    "fec_inner INTEGER, modulation INTEGER, polarisation INTEGER, UNIQUE (name));",
    "CREATE TABLE IF NOT EXISTS epg_event (epg_event_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "channel_id INTEGER NOT NULL, version_number INTEGER NOT NULL, event_id INTEGER NOT NULL, "
    "start_time INTEGER NOT NULL, duration INTEGER NOT NULL, UNIQUE (channel_id, event_id));",
    "CREATE TABLE IF NOT EXISTS epg_event_text (epg_event_text_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "epg_event_id INTEGER NOT NULL, language CHAR(3) NOT NULL, title CHAR(200) NOT NULL, "
    "subtitle CHAR(200) NOT NULL, description CHAR(1000) NOT NULL, UNIQUE (epg_event_id, language));",
    "CREATE TABLE IF NOT EXISTS scheduled_recording (scheduled_recording_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "description CHAR(200) NOT NULL, recurring_type INTEGER NOT NULL, action_after INTEGER NOT NULL, "
    "channel_id INTEGER NOT NULL, start_time INTEGER NOT NULL, duration INTEGER NOT NULL, "
    "device CHAR(200) NOT NULL);",
    "CREATE TABLE IF NOT EXISTS version (value INTEGER NOT NULL);",
};

const char* const TABLE_NAMES[] = { "channel", "epg_event", "epg_event_text", "scheduled_recording", "version" };

class DatabaseSchemaTest : public testing::Test
{
protected:
    // A file as an older program left it: the tables, one row in each and
    // the given version rows.
    void make_old_file(const std::vector<int>& versions)
    {
        Connection connection(path);
        const Schema& schema = connection.get_schema();
        schema.create(connection);
        Statement::execute(connection, "INSERT INTO channel (name, type, sort_order) VALUES ('One', 2, 1)");
        Statement::execute(connection, "INSERT INTO epg_event VALUES (NULL, 1, 3, 77, 1000, 60)");
        Statement::execute(connection, "INSERT INTO epg_event_text VALUES (NULL, 1, 'eng', 'News', '', '')");
        Statement::execute(connection,
                           "INSERT INTO scheduled_recording VALUES (NULL, 'Film', 0, 0, 1, 5000, 60, '/dev')");
        for (int version : versions)
        {
            Statement::execute(connection, "INSERT INTO version VALUES (" + std::to_string(version) + ")");
        }
    }

    int count_rows()
    {
        int total = 0;
        for (const char* name : TABLE_NAMES)
        {
            total += std::stoi(query_value(path, std::string("SELECT COUNT(*) FROM ") + name));
        }
        return total;
    }

    TemporaryFolder folder;
    std::string path = folder.file("quiva.db");
    int questions = 0;
};

TEST_F(DatabaseSchemaTest, CreateStatementsAreExactlyTheDesignedOnes)
{
    const Schema schema = make_database_schema();
    ASSERT_EQ(5u, schema.tables.size());
    size_t i = 0;
    for (const auto& entry : schema.tables)
    {
        EXPECT_EQ(TABLE_NAMES[i], entry.first);
        EXPECT_EQ(CREATE_STATEMENTS[i], Schema::get_create_table_sql(entry.second));
        i++;
    }
}

TEST_F(DatabaseSchemaTest, OnlyIntegersCanBePrimaryKeys)
{
    Connection connection(path);
    Table table("bad", "code");
    table.add_column("code", Char, 3, false);
    EXPECT_EQ("Only integers can be primary keys", message_of([&] { Schema::create_table(connection, table); }));
    EXPECT_EQ("0", query_value(path, "SELECT COUNT(*) FROM sqlite_master"));
}

TEST_F(DatabaseSchemaTest, NewFileGetsEveryTableAndOneVersionRow)
{
    Connection connection(path);
    ASSERT_TRUE(connection.get_database_created());
    std::vector<std::string> statements;
    {
        StatementTrace trace(connection.get_database());
        EXPECT_TRUE(initialise_database(connection, connection.get_schema(), [this] { return ++questions; }));
        statements = trace.get_statements();
    }
    EXPECT_EQ(0, questions);
    // The version table alone first, then every table in name order (its own
    // again, harmlessly), then the version row.
    std::vector<std::string> expected = { CREATE_STATEMENTS[4] };
    expected.insert(expected.end(), std::begin(CREATE_STATEMENTS), std::end(CREATE_STATEMENTS));
    expected.push_back("REPLACE INTO version (value) VALUES (6)");
    EXPECT_EQ(expected, statements);
    EXPECT_EQ((QueryResult{ { "channel" }, { "epg_event" }, { "epg_event_text" }, { "scheduled_recording" }, { "version" } }),
              query(path, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' ORDER BY name"));
    EXPECT_EQ((QueryResult{ { "6" } }), query(path, "SELECT value FROM version"));
}

TEST_F(DatabaseSchemaTest, CurrentFileIsOnlyCheckedNotChanged)
{
    make_old_file({ 6 });
    std::string before = dump_database(path);
    Connection connection(path);
    ASSERT_FALSE(connection.get_database_created());
    std::vector<std::string> statements;
    {
        StatementTrace trace(connection.get_database());
        EXPECT_TRUE(initialise_database(connection, connection.get_schema(), [this] { return ++questions; }));
        statements = trace.get_statements();
    }
    EXPECT_EQ(0, questions);
    // Only reads: the version table is looked for, not created; WAL only
    // once the version is known to be right.
    EXPECT_EQ((std::vector<std::string>{
                  "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'version'",
                  "SELECT value FROM version", "PRAGMA journal_mode=WAL" }),
              statements);
    connection.close();
    EXPECT_EQ(before, dump_database(path));
}

TEST_F(DatabaseSchemaTest, OutOfDateFileAnsweredZeroIsRebuilt)
{
    make_old_file({ 5 });
    Connection connection(path);
    EXPECT_TRUE(initialise_database(connection, connection.get_schema(), [this] { ++questions; return 0; }));
    EXPECT_EQ(1, questions);
    connection.close();
    EXPECT_EQ((QueryResult{ { "6" } }), query(path, "SELECT value FROM version"));
    EXPECT_EQ(1, count_rows()); // the version row alone
}

TEST_F(DatabaseSchemaTest, OutOfDateFileAnsweredOtherwiseKeepsEveryRow)
{
    struct Case
    {
        std::vector<int> versions;
        int answer;
    };
    // An empty version table counts as version 0; -4 is the window closed.
    const Case cases[] = { { { 5 }, 1 }, { { 5 }, -4 }, { {}, 1 }, { { 7, 6 }, 1 } };
    for (const Case& test : cases)
    {
        TemporaryFolder own_folder;
        path = own_folder.file("quiva.db");
        make_old_file(test.versions);
        std::string before = dump_database(path);
        {
            Connection connection(path);
            int asked = 0;
            EXPECT_FALSE(initialise_database(connection, connection.get_schema(), [&] { ++asked; return test.answer; }));
            EXPECT_EQ(1, asked);
        }
        EXPECT_EQ(before, dump_database(path)) << "answer " << test.answer;
    }
}

TEST_F(DatabaseSchemaTest, DeclinedFileIsNotWrittenAtAll)
{
    // Another program's file in its own journal mode, and an empty file:
    // opening and asking must leave every byte (no switch to WAL, no page).
    struct Case
    {
        const char* name;
        std::vector<const char*> statements;
    };
    const Case cases[] = {
        { "foreign", { "CREATE TABLE other (x INTEGER)", "INSERT INTO other VALUES (42)" } },
        { "zero-length", {} },
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        TemporaryFolder own_folder;
        path = own_folder.file("quiva.db");
        write_file_bytes(path, {});
        for (const char* sql : test.statements)
        {
            query(path, sql);
        }
        const std::vector<unsigned char> before = read_file_bytes(path);
        {
            Connection connection(path);
            int asked = 0;
            EXPECT_FALSE(initialise_database(connection, connection.get_schema(), [&] { ++asked; return 1; }));
            EXPECT_EQ(1, asked);
        }
        EXPECT_EQ(before, read_file_bytes(path));
        EXPECT_FALSE(Glib::file_test(path + "-wal", Glib::FILE_TEST_EXISTS));
    }
}

TEST_F(DatabaseSchemaTest, AcceptedFileIsSwitchedToWriteAheadLog)
{
    write_file_bytes(path, {});
    query(path, "CREATE TABLE version (value INTEGER NOT NULL)");
    query(path, "INSERT INTO version VALUES (6)");
    ASSERT_EQ("delete", query_value(path, "PRAGMA journal_mode"));
    {
        Connection connection(path);
        EXPECT_TRUE(initialise_database(connection, connection.get_schema(), nullptr));
    }
    EXPECT_EQ("wal", query_value(path, "PRAGMA journal_mode"));
}

// Root may write any file, so the check runs as nobody then.
TEST_F(DatabaseSchemaTest, ReadOnlyFileSaysAtStartThatChangesCannotBeSaved)
{
    struct Case
    {
        int version;
        int expected; // 0: ready, read-only and said so
    };
    enum { NOT_READY = 1, NOT_READ_ONLY = 2, NOT_SAID = 4, REFUSED_TO_REBUILD = 8 };
    const Case cases[] = { { 6, 0 }, { 5, REFUSED_TO_REBUILD } };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.version);
        TemporaryFolder own_folder;
        path = own_folder.file("quiva.db");
        make_old_file({ test.version });
        ASSERT_EQ(0, chmod(own_folder.get_path().c_str(), 0777)); // room for SQLite's side files
        ASSERT_EQ(0, chmod(path.c_str(), 0444));
        const std::string before = dump_database(path);
        pid_t child = fork();
        ASSERT_NE(-1, child);
        if (child == 0)
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            {
                _exit(64);
            }
            LogCapture log;
            int result = 0;
            try
            {
                Connection connection(path);
                result |= initialise_database(connection, connection.get_schema(), [] { return 0; }) ? 0 : NOT_READY;
                result |= connection.is_read_only() ? 0 : NOT_READ_ONLY;
                result |= log.contains(G_LOG_LEVEL_MESSAGE, "The database file is read-only: changes to channels, "
                                       "the guide and scheduled recordings cannot be saved") ? 0 : NOT_SAID;
            }
            catch (const Glib::Exception& exception)
            {
                result = exception.what() == std::string("The database has version 5, this program needs version 6, "
                                                         "and the file is read-only, so it cannot be rebuilt")
                             ? REFUSED_TO_REBUILD : 32;
            }
            _exit(result);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(test.expected, WEXITSTATUS(status));
        EXPECT_EQ(before, dump_database(path));
    }
}

TEST_F(DatabaseSchemaTest, NewFileHasLargePages)
{
    {
        Connection connection(path);
        initialise_database(connection, connection.get_schema(), nullptr);
    }
    EXPECT_EQ((QueryResult{ { "8192" } }), query(path, "PRAGMA page_size"));
}

TEST_F(DatabaseSchemaTest, OutOfDateFileWithNoWayToAskStopsStartUp)
{
    make_old_file({ 5 });
    std::string before = dump_database(path);
    {
        Connection connection(path);
        EXPECT_EQ("The database has version 5, this program needs version 6, and there is no way to ask "
                  "whether to rebuild it",
                  message_of([&] { initialise_database(connection, connection.get_schema(), nullptr); }));
        // A question that cannot be put (no dialog) ends start-up the same way.
        EXPECT_EQ("no dialog", message_of([&] {
            initialise_database(connection, connection.get_schema(), []() -> int { throw Exception("no dialog"); });
        }));
    }
    EXPECT_EQ(before, dump_database(path));
}

TEST_F(DatabaseSchemaTest, RebuildOfAFileLackingATableGivesAFreshDatabase)
{
    {
        Connection connection(path);
        Statement::execute(connection, "CREATE TABLE version (value INTEGER NOT NULL)");
        Statement::execute(connection, "INSERT INTO version VALUES (5)");
    }
    Connection connection(path);
    EXPECT_TRUE(initialise_database(connection, connection.get_schema(), [] { return 0; }));
    Connection again(path);
    EXPECT_TRUE(initialise_database(again, again.get_schema(), nullptr));
}

TEST_F(DatabaseSchemaTest, UniqueKeysReplaceRows)
{
    Connection connection(path);
    initialise_database(connection, connection.get_schema(), nullptr);
    const Table& text_table = connection.get_schema().get_table("epg_event_text");
    TableAdapter adapter(connection, text_table);
    DataTable data(text_table);
    for (const char* title : { "First", "Second" })
    {
        Row row;
        row["epg_event_id"].int_value = 9;
        row["language"].string_value = "eng";
        row["title"].string_value = title;
        data.rows.push_back(row);
    }
    adapter.replace_rows(data);
    EXPECT_EQ((QueryResult{ { "9", "eng", "Second" } }),
              query(path, "SELECT epg_event_id, language, title FROM epg_event_text"));
}

}
