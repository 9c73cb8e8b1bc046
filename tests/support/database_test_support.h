#ifndef QUIVA_TESTS_SUPPORT_DATABASE_TEST_SUPPORT_H
#define QUIVA_TESTS_SUPPORT_DATABASE_TEST_SUPPORT_H

#include <sqlite3.h>
#include <string>
#include <vector>

// A fresh folder under TMPDIR, removed with everything in it on destruction.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& get_path() const { return path; }
    std::string file(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

typedef std::vector<std::vector<std::string>> QueryResult;

// Runs sql on its own raw SQLite handle, apart from the code under test, and
// returns every row as text ("NULL" for NULL). Throws std::runtime_error on
// failure.
QueryResult query(const std::string& database_path, const std::string& sql);
// The only value of a one-row, one-column query.
std::string query_value(const std::string& database_path, const std::string& sql);
// Every row of every table, in table and rowid order: a whole-file
// fingerprint for "nothing changed".
std::string dump_database(const std::string& database_path);

std::vector<unsigned char> read_file_bytes(const std::string& path);
void write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes);

// Records the text of every statement SQLite runs on a handle while alive.
class StatementTrace
{
public:
    explicit StatementTrace(sqlite3* database);
    ~StatementTrace();
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    const std::vector<std::string>& get_statements() const { return statements; }

private:
    static int on_trace(unsigned int type, void* context, void* statement, void* sql);

    sqlite3* database;
    std::vector<std::string> statements;
};

#endif
