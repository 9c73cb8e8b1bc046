/*
 * Prepares what must exist before the database is opened: a usable SQLite build, the CRC table and
 * two folders under the home directory. The database file itself is only named, not created.
 */
#include "ui/program_folders.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/crc32.h"

#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <sqlite3.h>

void make_directory_with_parents(const Glib::ustring& path)
{
    if (!Glib::file_test(path, Glib::FILE_TEST_EXISTS))
    {
        g_debug("Creating directory '%s'", path.c_str());
        // Mode 0700 keeps the folders it creates to their owner.
        if (g_mkdir_with_parents(path.c_str(), 0700) != 0)
        {
            throw SystemException(Glib::ustring::compose(_("Failed to create directory '%1'"), path));
        }
    }
}

Glib::ustring prepare_program_folders()
{
    g_debug("sqlite3_threadsafe() = %d", sqlite3_threadsafe());
    // Tested first, so a refusal leaves no folders behind.
    if (sqlite3_threadsafe() == 0)
    {
        throw Exception(_("The SQLite version is not thread-safe"));
    }
    crc32_init();
    make_directory_with_parents(Glib::build_filename(Glib::get_home_dir(), ".quiva"));
    const Glib::ustring data_dir = Glib::get_home_dir() + "/.local/share/quiva";
    make_directory_with_parents(data_dir);
    return Glib::build_filename(data_dir, "quiva.db");
}
