#ifndef QUIVA_UI_DATABASE_QUESTION_H
#define QUIVA_UI_DATABASE_QUESTION_H

#include "data/damaged_database.h"

#include <functional>
#include <gtkmm/builder.h>

// Runs "dialog_database_version" and returns its response: 0 lets the old
// database be deleted. Exception when the UI file lacks the dialog, so an
// unchecked database is never used.
int ask_database_rebuild(const Glib::RefPtr<Gtk::Builder>& builder);

// Whether a database that cannot be used is to be put aside for a fresh
// one (true) or the program is to end (false).
typedef std::function<bool(const DamagedDatabase&)> DamagedDatabaseQuestion;

// The question as a dialog of its own, not from the UI file, which may be
// broken as well or not yet loaded. Where the folder is read-only it only
// says so and offers to quit. Takes the GDK lock.
bool ask_damaged_database(const DamagedDatabase& damaged);

// Why the program cannot start, in a dialog with a Quit button, when there
// is a display to show it on; logged in any case by the caller. Takes the
// GDK lock.
void show_start_failure(const Glib::ustring& message);

#endif
