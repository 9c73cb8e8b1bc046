#ifndef QUIVA_UI_PROGRAM_START_H
#define QUIVA_UI_PROGRAM_START_H

#include "managers/core.h"
#include "ui/application.h"
#include "ui/database_question.h"

#include <memory>

// The core on the database file and the windows on the core, the schema
// checked: what is left before the main loop runs.
struct ProgramStart
{
    std::unique_ptr<Core> core;
    // Ended before the core.
    std::unique_ptr<Application> application;
};

// A database file that cannot be opened or checked (not a database,
// damaged, cut short, a log that its read-only folder keeps from being
// read) goes to ask, which may have it put aside for a fresh one; a fresh
// file that fails again, the UI file's errors and the rest propagate.
// Empty when the user chose to quit, here or in the version question.
ProgramStart start_program(const Options& options, const Glib::ustring& database_filename,
                           const DamagedDatabaseQuestion& ask);

#endif
