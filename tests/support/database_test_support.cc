#include "tests/support/database_test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <ftw.h>
#include <unistd.h>

namespace {

int remove_entry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

class RawDatabase
{
public:
    explicit RawDatabase(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        {
            std::string message = sqlite3_errmsg(database);
            sqlite3_close(database);
            throw std::runtime_error("cannot open " + path + ": " + message);
        }
    }
    ~RawDatabase() { sqlite3_close(database); }

    QueryResult run(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(database));
        }
        QueryResult rows;
        int result;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); column++)
            {
                const unsigned char* text = sqlite3_column_text(statement, column);
                row.push_back(text == nullptr ? "NULL" : reinterpret_cast<const char*>(text));
            }
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        if (result != SQLITE_DONE)
        {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(database));
        }
        return rows;
    }

private:
    sqlite3* database = nullptr;
};

}

TemporaryFolder::TemporaryFolder()
{
    const char* tmpdir = getenv("TMPDIR");
    std::string pattern = std::string(tmpdir != nullptr ? tmpdir : "/tmp") + "/quiva-data-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
    {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

QueryResult query(const std::string& database_path, const std::string& sql)
{
    return RawDatabase(database_path).run(sql);
}

std::string query_value(const std::string& database_path, const std::string& sql)
{
    QueryResult rows = query(database_path, sql);
    if (rows.size() != 1 || rows[0].size() != 1)
    {
        throw std::runtime_error(sql + ": not exactly one value");
    }
    return rows[0][0];
}

std::string dump_database(const std::string& database_path)
{
    RawDatabase database(database_path);
    std::string dump;
    for (const auto& table : database.run("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name"))
    {
        dump += table[1] + "\n";
        for (const auto& row : database.run("SELECT * FROM \"" + table[0] + "\" ORDER BY rowid"))
        {
            for (const std::string& value : row)
            {
                dump += value + "|";
            }
            dump += "\n";
        }
    }
    return dump;
}

std::vector<unsigned char> read_file_bytes(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

StatementTrace::StatementTrace(sqlite3* database) : database(database)
{
    sqlite3_trace_v2(database, SQLITE_TRACE_STMT, on_trace, this);
}

StatementTrace::~StatementTrace()
{
    sqlite3_trace_v2(database, 0, nullptr, nullptr);
}

int StatementTrace::on_trace(unsigned int, void* context, void* statement, void*)
{
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    static_cast<StatementTrace*>(context)->statements.push_back(sql != nullptr ? sql : "");
    sqlite3_free(sql);
    return 0;
}
