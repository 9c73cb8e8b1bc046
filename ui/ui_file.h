#ifndef QUIVA_UI_UI_FILE_H
#define QUIVA_UI_UI_FILE_H

#include <functional>
#include <glibmm/refptr.h>
#include <glibmm/ustring.h>
#include <gtkmm/builder.h>

// Where the windows are described. QUIVA_UI_FILE in the environment wins;
// a quiva run from its build folder takes the source tree's file, so that
// a stale installed copy never hides an edit; an installed quiva takes
// share/quiva/glade/quiva.ui beside its own prefix (relocatable, so a
// staged install finds its own), else the configured install path.
Glib::ustring find_ui_file();

// Loads the file and runs check on it (which throws for what is missing);
// Exception "Failed to load the user interface file '%1': %2" when it is
// missing, broken or fails the check. GTK 2 accepts a file cut short
// without a word, so only the check finds most broken files.
Glib::RefPtr<Gtk::Builder> load_ui_file(const Glib::ustring& path,
                                        const std::function<void(const Glib::RefPtr<Gtk::Builder>&)>& check);

#endif
