#ifndef QUIVA_UI_DATABASE_QUESTION_H
#define QUIVA_UI_DATABASE_QUESTION_H

#include <gtkmm/builder.h>

// Runs "dialog_database_version" and returns its response: 0 lets the old
// database be deleted. Exception when the UI file lacks the dialog, so an
// unchecked database is never used.
int ask_database_rebuild(const Glib::RefPtr<Gtk::Builder>& builder);

#endif
