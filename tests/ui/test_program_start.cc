/*
 * Starts the program on damaged or unreachable database files and checks what the user is asked,
 * whether a core comes back and which bytes are left on disk. The fixture runs a real start to
 * make a good file and a write-ahead log; the tests damage copies of those bytes in memory, write
 * them into the emptied folder and call start_program. The callback gives the user's answer: false
 * leaves the files as they were and yields no core, true puts them aside for a fresh database, or
 * ends in an exception where the folder refuses the move.
 */
#include "data/sqlite_exception.h"
#include "tests/support/database_test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/program_folders.h"
#include "ui/program_start.h"

#include <dirent.h>
#include <gdk/gdk.h>
#include <glibmm/fileutils.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The program's start on database files that cannot be used, as main runs
// it, with the user's answer given instead of the dialog's.

namespace {

typedef std::vector<unsigned char> Bytes;

// A folder that cannot be opened gives an empty list. The names are sorted because readdir
// promises no order, and one test compares the whole list.
std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    while (dirent* entry = directory != nullptr ? readdir(directory) : nullptr)
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
        {
            names.push_back(name);
        }
    }
    if (directory != nullptr)
    {
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ProgramStartTest : public UiFixture
{
protected:
    void SetUp() override
    {
        // The order counts: the environment gives the home folder, the program's folders are made
        // in it, and only then is there a path for the good database.
        set_up_environment("");
        // The windows take the GDK lock themselves, as in main.
        gdk_threads_leave();
        folder = get_home() + "/.local/share/quiva";
        path = prepare_program_folders();
        write_good_database();
    }

    // A database as the program leaves it, with one channel, its log
    // checkpointed into the file; and the same with a change that only its
    // log holds, as after a crash.
    void write_good_database()
    {
        {
            ProgramStart program = start_program(Options(), path, [](const DamagedDatabase&) { return false; });
            ASSERT_TRUE(program.core);
            Channel channel;
            channel.name = "Kept";
            channel.transponder.frontend_type = FE_OFDM;
            program.core->get_channel_manager().add_channel(channel);
        }
        // Read only after the block above has ended, when the core is gone and the database
        // closed.
        good = read_file_bytes(path);
        sqlite3* handle = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &handle));
        // Without automatic checkpoints the new name stays in the log and does not reach the main
        // file.
        sqlite3_exec(handle, "PRAGMA wal_autocheckpoint=0; UPDATE channel SET name = 'In the log'", nullptr,
                     nullptr, nullptr);
        // Must come before the close: when the last connection closes, SQLite checkpoints the log
        // and deletes it.
        logged = read_file_bytes(path + "-wal");
        sqlite3_close(handle);
        // The cases damage or cut the file at offsets up to 12000, so it must be longer than that
        // for them to mean anything.
        ASSERT_GT(good.size(), 16384u);
        ASSERT_FALSE(logged.empty());
    }

    void clear_folder()
    {
        for (const std::string& name : folder_entries(folder))
        {
            unlink((folder + "/" + name).c_str());
        }
    }

    std::string folder;
    std::string path;
    Bytes good;
    Bytes logged;
};

// Works on its own copy and fills the half-open range from..to, so the fixture's good bytes stay
// good for the next case.
Bytes with(Bytes bytes, size_t from, size_t to, unsigned char value)
{
    for (size_t i = from; i < to && i < bytes.size(); i++)
    {
        bytes[i] = value;
    }
    return bytes;
}

Bytes cut(Bytes bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

}

// Runs each kind of damage twice, first with the user quitting and then with a fresh database, and
// compares the files byte for byte afterwards.
TEST_F(ProgramStartTest, AFileThatCannotBeUsedIsNamedAndPutAsideForAFreshOneOrLeftAsItIs)
{
    struct Case
    {
        const char* name;
        Bytes file;
        bool with_log;
        const char* reason;
    };
    // SQLite's header is the first 100 bytes and opens with a 16-byte signature. Damage from 16
    // spares the signature; damage from 100 spares the whole header and hits the schema behind it.
    // Page sizes are powers of two from 512 up, so 12000 falls inside a page whatever the size.
    const Case cases[] = {
        {"not a database", Bytes(4096, 'x'), false, "It is not a database, or its beginning is damaged (file is not a database)"},
        {"header damaged", with(good, 16, 100, 0xA5), false, "It is not a database, or its beginning is damaged"},
        {"schema page damaged", with(good, 100, 8192, 0xA5), true, "It is damaged (database disk image is malformed)"},
        {"cut short inside a page", cut(good, 12000), false, "It is damaged (database disk image is malformed)"},
        // The schema reads, the version table does not: found by the check.
        {"cut short after the schema", cut(good, 8192), false, "It is damaged (database disk image is malformed)"},
    };
    for (const Case& test : cases)
    {
        for (bool fresh : {false, true})
        {
            SCOPED_TRACE(std::string(test.name) + (fresh ? ", fresh database" : ", quit"));
            // Also removes what the run before left: the file put aside, a fresh database and
            // their logs.
            clear_folder();
            write_file_bytes(path, test.file);
            if (test.with_log)
            {
                write_file_bytes(path + "-wal", logged);
            }
            std::vector<DamagedDatabase> asked;
            ProgramStart program = start_program(Options(), path, [&](const DamagedDatabase& damaged) {
                asked.push_back(damaged);
                return fresh;
            });
            ASSERT_EQ(1u, asked.size());
            EXPECT_EQ(path, asked[0].path);
            // Only a part of the reason is compared, since SQLite's own words may follow.
            EXPECT_NE(std::string::npos, asked[0].reason.find(test.reason)) << asked[0].reason;
            EXPECT_TRUE(asked[0].folder_writable);
            EXPECT_EQ(folder, Glib::path_get_dirname(asked[0].aside_path));
            if (!fresh)
            {
                EXPECT_FALSE(program.core);
                EXPECT_EQ(test.file, read_file_bytes(path));
                if (test.with_log)
                {
                    // An ordinary open and close could have written the log into the file, so this
                    // shows that the refused start did not.
                    EXPECT_EQ(logged, read_file_bytes(path + "-wal"));
                }
                EXPECT_FALSE(Glib::file_test(asked[0].aside_path, Glib::FILE_TEST_EXISTS));
                continue;
            }
            ASSERT_TRUE(program.core);
            EXPECT_TRUE(program.core->is_database_ready());
            EXPECT_EQ(test.file, read_file_bytes(asked[0].aside_path));
            if (test.with_log)
            {
                // The log has to move with its file: it holds changes to that database and must
                // not lie beside the fresh one.
                EXPECT_EQ(logged, read_file_bytes(asked[0].aside_path + "-wal"));
            }
            // The program is shut down before the queries below open the file themselves. The good
            // database held one channel, so a count of 0 shows that the new one really is fresh.
            program.application.reset();
            program.core.reset();
            EXPECT_EQ("6", query_value(path, "SELECT value FROM version"));
            EXPECT_EQ("0", query_value(path, "SELECT COUNT(*) FROM channel"));
        }
    }
}

TEST_F(ProgramStartTest, ALogInAReadOnlyFolderIsNamedAndNothingIsTouched)
{
    // Left as after a crash: the change is in the log, which SQLite must
    // open beside the file to read it at all.
    clear_folder();
    write_file_bytes(path, good);
    write_file_bytes(path + "-wal", logged);
    // The folder goes to the user the child becomes. Root would pass over the permission bits, so
    // the start has to run as someone they bind.
    ASSERT_EQ(0, chown(folder.c_str(), 65534, 65534));
    ASSERT_EQ(0, chmod(folder.c_str(), 0555));
    ASSERT_EQ(0, chmod(path.c_str(), 0444));
    // One bit for each finding, so that the exit status can carry several at once; all together
    // they make 31, clear of the 64 that reports a failed change of user.
    enum { NOT_ASKED = 1, SAID_WRITABLE = 2, STARTED = 4, NOT_NAMED = 8, OTHER_FAILURE = 16 };
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0)
    {
        // The group changes first, because a process that has given up root may no longer change
        // it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        {
            _exit(64);
        }
        // Begins as not asked, and the callback clears that bit. On the expected path nothing else
        // is set until the exception adds 16, so the child ends with 16.
        int result = NOT_ASKED;
        try
        {
            ProgramStart program = start_program(Options(), path, [&](const DamagedDatabase& damaged) {
                result &= ~NOT_ASKED;
                result |= damaged.folder_writable ? SAID_WRITABLE : 0;
                result |= damaged.path == path && damaged.reason.find("It cannot be opened") == 0 ? 0 : NOT_NAMED;
                // Even a user who asks for it gets no fresh start here.
                return true;
            });
            result |= program.core ? STARTED : 0;
        }
        catch (const Glib::Exception&)
        {
            result |= OTHER_FAILURE;
        }
        // Leaves at once, without running the exit handlers and test clean-up the child inherited
        // from its parent.
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // Write access comes back before the assertions, so that a failing one does not leave a folder
    // closed to its owner.
    chmod(folder.c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    // A fresh start was asked for, and the folder refused the move aside.
    EXPECT_EQ(OTHER_FAILURE, WEXITSTATUS(status));
    EXPECT_EQ(good, read_file_bytes(path));
    EXPECT_EQ(logged, read_file_bytes(path + "-wal"));
    // The exact list also shows that no side file and no half-made copy was left behind.
    EXPECT_EQ((std::vector<std::string>{"quiva.db", "quiva.db-wal"}), folder_entries(folder));
}
