/*
 * Builds the core and the windows on it, and retries once on a fresh database file if SQLite fails
 * and the user agrees. Each pass starts from an empty ProgramStart, so nothing of a failed attempt
 * carries over.
 */
#include "ui/program_start.h"

#include "core/i18n.h"
#include "data/sqlite_exception.h"

#include <ctime>

ProgramStart start_program(const Options& options, const Glib::ustring& database_filename,
                           const DamagedDatabaseQuestion& ask)
{
    bool put_aside = false;
    for (;;)
    {
        ProgramStart program;
        try
        {
            program.core.reset(new Core(options, database_filename));
            // The windows refer to the core on the heap, so returning the struct by move leaves
            // that reference valid.
            program.application.reset(new Application(*program.core));
            if (!program.application->open_database())
            {
                g_message("%s", _("Failed to initialise database"));
                return ProgramStart();
            }
            return program;
        }
        catch (const SQLiteException& failure)
        {
            // A second failure comes from the fresh file, so asking again could loop without end.
            if (put_aside)
            {
                throw;
            }
            g_message("The database '%s' cannot be used: %s", database_filename.c_str(), failure.what().c_str());
            // The windows go before the core they stand on.
            program.application.reset();
            // Lets go of the core before the file it was opened on is put aside.
            program.core.reset();
            const DamagedDatabase damaged = describe_damaged_database(database_filename, failure, time(nullptr));
            if (!ask(damaged))
            {
                return ProgramStart();
            }
            put_database_aside(damaged);
            put_aside = true;
        }
    }
}
