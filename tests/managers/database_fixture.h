#ifndef QUIVA_TESTS_MANAGERS_DATABASE_FIXTURE_H
#define QUIVA_TESTS_MANAGERS_DATABASE_FIXTURE_H

#include "data/connection.h"
#include "data/database_initialiser.h"
#include "data/database_schema.h"
#include "tests/support/database_test_support.h"

#include <algorithm>
#include <glibmm/exception.h>
#include <gtest/gtest.h>

// A new database file with the program's tables, in its own folder.
class DatabaseFixture : public testing::Test
{
protected:
    DatabaseFixture() { initialise_database(connection, connection.get_schema(), nullptr); }

    int count(const std::string& table, const std::string& where = "1")
    {
        return std::stoi(query_value(path, "SELECT COUNT(*) FROM " + table + " WHERE " + where));
    }

    // How many times a statement starting with prefix ran (each row of a
    // batch is one run).
    static int runs_of(const StatementTrace& trace, const std::string& prefix)
    {
        const auto& statements = trace.get_statements();
        return static_cast<int>(std::count_if(statements.begin(), statements.end(),
            [&](const std::string& sql) { return sql.compare(0, prefix.size(), prefix) == 0; }));
    }

    static std::string message_of(const std::function<void()>& action)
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

    TemporaryFolder folder;
    std::string path = folder.file("quiva.db");
    Connection connection{ path };
};

#endif
