#include "data/damaged_database.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "data/sqlite_exception.h"

#include <cstdio>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <unistd.h>
#include <vector>

namespace {

Glib::ustring describe_code(int code)
{
    switch (code)
    {
    case SQLITE_NOTADB:
        return _("It is not a database, or its beginning is damaged");
    case SQLITE_CORRUPT:
        return _("It is damaged");
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        // A file in log mode needs its folder writable even to be read.
        return _("It cannot be opened");
    default:
        return _("It cannot be read");
    }
}

// "quiva.db" becomes "quiva-damaged-20270103-153000.db", or "-2" and on
// when that is taken.
Glib::ustring free_aside_path(const Glib::ustring& path, time_t now)
{
    const std::string folder = Glib::path_get_dirname(path);
    const std::string name = Glib::path_get_basename(path);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);
    struct tm local = {};
    char stamp[32] = "";
    if (localtime_r(&now, &local) != nullptr)
    {
        strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    }
    for (int number = 1;; number++)
    {
        const std::string suffix = number == 1 ? "" : "-" + std::to_string(number);
        const std::string aside = Glib::build_filename(folder, stem + "-damaged-" + stamp + suffix + extension);
        if (!Glib::file_test(aside, Glib::FILE_TEST_EXISTS) && !Glib::file_test(aside + "-wal", Glib::FILE_TEST_EXISTS))
        {
            return aside;
        }
    }
}

}

DamagedDatabase describe_damaged_database(const Glib::ustring& path, const SQLiteException& failure, time_t now)
{
    DamagedDatabase damaged;
    damaged.path = path;
    damaged.reason = Glib::ustring::compose("%1 (%2)", describe_code(failure.get_code()), failure.get_sqlite_message());
    damaged.aside_path = free_aside_path(path, now);
    damaged.folder_writable = access(Glib::path_get_dirname(path).c_str(), W_OK | X_OK) == 0;
    return damaged;
}

void put_database_aside(const DamagedDatabase& damaged)
{
    // The log holds committed changes: it goes along under the name SQLite
    // looks for beside the new name. Whatever fails, the files go back, so
    // the database stays whole in one place.
    std::vector<std::string> moved;
    for (const char* side : { "", "-wal", "-shm" })
    {
        const std::string from = damaged.path + side;
        if (!Glib::file_test(from, Glib::FILE_TEST_EXISTS))
        {
            continue;
        }
        if (rename(from.c_str(), (damaged.aside_path + side).c_str()) != 0)
        {
            SystemException failure(Glib::ustring::compose(_("Failed to put the database '%1' aside as '%2'"),
                                                           damaged.path, damaged.aside_path));
            for (const std::string& back : moved)
            {
                if (rename((damaged.aside_path + back).c_str(), (damaged.path + back).c_str()) != 0)
                {
                    g_message("Failed to move '%s%s' back", damaged.aside_path.c_str(), back.c_str());
                }
            }
            throw failure;
        }
        moved.push_back(side);
    }
    g_message("The database '%s' was put aside as '%s'", damaged.path.c_str(), damaged.aside_path.c_str());
}
