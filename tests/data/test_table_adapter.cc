#include "core/exception.h"
#include "data/connection.h"
#include "data/schema.h"
#include "data/table_adapter.h"
#include "tests/support/database_test_support.h"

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

Table make_person_table()
{
    Table table("person", "person_id");
    table.add_column("person_id", Integer, 0, false);
    table.add_column("name", Char, 20, false);
    table.add_column("age", Integer, 0, true);
    table.add_unique_constraint({ "name" });
    return table;
}

Row make_person(int* id, const Glib::ustring& name, int age)
{
    Row row;
    row["person_id"].int_value = *id;
    row["name"].string_value = name;
    row["age"].int_value = age;
    row.auto_increment = id;
    return row;
}

class TableAdapterTest : public testing::Test
{
protected:
    void SetUp() override { Schema::create_table(connection, table); }

    std::string rows() { return dump_table(); }
    std::string dump_table()
    {
        std::string text;
        for (const auto& row : query(path, "SELECT * FROM " + table.name + " ORDER BY rowid"))
        {
            for (const std::string& value : row)
            {
                text += value + ",";
            }
            text += ";";
        }
        return text;
    }

    TemporaryFolder folder;
    std::string path = folder.file("quiva.db");
    Connection connection{ path };
    Table table = make_person_table();
};

TEST_F(TableAdapterTest, CommandsAreGeneratedFromTheColumns)
{
    TableAdapter adapter(connection, table);
    EXPECT_EQ("SELECT person_id, name, age FROM person", adapter.get_select_command());
    EXPECT_EQ("REPLACE INTO person (person_id, name, age) VALUES (:person_id, :name, :age)",
              adapter.get_replace_command());
    EXPECT_EQ("DELETE FROM person", adapter.get_delete_command());
    EXPECT_EQ("UPDATE person SET", adapter.get_update_command());
    EXPECT_EQ("Failed to create TableAdapter: Table has no columns",
              message_of([&] { TableAdapter empty(connection, Table("empty")); }));
}

TEST_F(TableAdapterTest, NewRowsGetIdsAndKnownIdsReplaceTheirRow)
{
    TableAdapter adapter(connection, table);
    int ids[3] = { 0, 0, 0 };
    DataTable data(table);
    data.rows.push_back(make_person(&ids[0], "Ann", 30));
    data.rows.push_back(make_person(&ids[1], "Bob", 40));
    adapter.replace_rows(data);
    EXPECT_EQ(1, ids[0]);
    EXPECT_EQ(2, ids[1]);

    DataTable update(table);
    update.rows.push_back(make_person(&ids[1], "Bert", 41));
    update.rows.push_back(make_person(&ids[2], "Cy", 50));
    adapter.replace_rows(update);
    EXPECT_EQ(2, ids[1]); // left alone: it was not 0
    EXPECT_EQ(3, ids[2]);
    EXPECT_EQ("1,Ann,30,;2,Bert,41,;3,Cy,50,;", rows());

    // A clash on the unique name replaces the old row under a new id.
    int clash = 0;
    DataTable same_name(table);
    same_name.rows.push_back(make_person(&clash, "Ann", 31));
    adapter.replace_rows(same_name);
    EXPECT_EQ(4, clash);
    EXPECT_EQ("2,Bert,41,;3,Cy,50,;4,Ann,31,;", rows());
}

TEST_F(TableAdapterTest, MissingValuesAreWrittenAsZeroOrEmpty)
{
    TableAdapter adapter(connection, table);
    DataTable data(table);
    data.rows.push_back(Row());
    adapter.replace_rows(data);
    EXPECT_EQ("1,,0,;", rows());

    DataTable none(table);
    adapter.replace_rows(none);
    EXPECT_EQ("1,,0,;", rows());
}

TEST_F(TableAdapterTest, ValuesTravelAsParameters)
{
    TableAdapter adapter(connection, table);
    int id = 0;
    Glib::ustring name = "O'Neil'); DROP TABLE person; --";
    DataTable data(table);
    data.rows.push_back(make_person(&id, name, 1));
    adapter.replace_rows(data);
    DataTable selected = adapter.select_rows();
    ASSERT_EQ(1u, selected.rows.size());
    EXPECT_EQ(name, selected.rows[0]["name"].string_value);
    EXPECT_EQ(nullptr, selected.rows[0].auto_increment);
}

TEST_F(TableAdapterTest, SelectDeleteAndUpdateTakeFragments)
{
    TableAdapter adapter(connection, table);
    int ids[4] = { 0, 0, 0, 0 };
    DataTable data(table);
    const char* names[4] = { "Dee", "Ann", "Cy", "Bob" };
    for (int i = 0; i < 4; i++)
    {
        data.rows.push_back(make_person(&ids[i], names[i], 10 * (i + 1)));
    }
    adapter.replace_rows(data);

    DataTable selected = adapter.select_rows("age > 15", "name");
    ASSERT_EQ(3u, selected.rows.size());
    EXPECT_EQ("Ann", selected.rows[0]["name"].string_value);
    EXPECT_EQ(2, selected.rows[0]["person_id"].int_value);
    EXPECT_EQ("Cy", selected.rows[2]["name"].string_value);

    adapter.update_rows("age = 0", "name = 'Cy'");
    adapter.delete_row(ids[0]);
    EXPECT_EQ("2,Ann,20,;3,Cy,0,;4,Bob,40,;", rows());
    adapter.update_rows("age = 5");
    adapter.delete_rows("age = 7");
    EXPECT_EQ("2,Ann,5,;3,Cy,5,;4,Bob,5,;", rows());
    adapter.delete_rows();
    EXPECT_EQ("", rows());
}

TEST_F(TableAdapterTest, TableWithoutPrimaryKeyAddsRowsEachTime)
{
    Table log("log");
    log.add_column("value", Integer, 0, false);
    Schema::create_table(connection, log);
    TableAdapter adapter(connection, log);
    DataTable data(log);
    Row row;
    row["value"].int_value = 0; // 0 is bound like any value here
    data.rows.push_back(row);
    adapter.replace_rows(data);
    adapter.replace_rows(data);
    EXPECT_EQ((QueryResult{ { "0" }, { "0" } }), query(path, "SELECT value FROM log"));
}

TEST_F(TableAdapterTest, AnotherThreadsSelectSeesTheWholeBatch)
{
    const int count = 3000;
    std::vector<int> ids(count, 0);
    DataTable data(table);
    for (int i = 0; i < count; i++)
    {
        data.rows.push_back(make_person(&ids[i], "person " + std::to_string(i), i));
    }
    // Each row commits by itself, so only the connection's database lock
    // keeps a reader on another thread from seeing part of the batch.
    auto writer = std::async(std::launch::async, [&] {
        TableAdapter(connection, table).replace_rows(data);
    });
    TableAdapter reader(connection, table);
    size_t seen = 0;
    int reads = 0;
    std::vector<size_t> partial;
    while (seen == 0 && reads < 100000)
    {
        seen = reader.select_rows().rows.size();
        if (seen != 0 && seen != static_cast<size_t>(count))
        {
            partial.push_back(seen);
        }
        reads++;
    }
    writer.get();
    EXPECT_EQ(static_cast<size_t>(count), seen);
    EXPECT_TRUE(partial.empty());
}

}
