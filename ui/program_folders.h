#ifndef QUIVA_UI_PROGRAM_FOLDERS_H
#define QUIVA_UI_PROGRAM_FOLDERS_H

#include <glibmm/ustring.h>

// Creates the directory and any missing parents (logged "Creating directory
// '%s'"); SystemException "Failed to create directory '%1'".
void make_directory_with_parents(const Glib::ustring& path);

// What the program needs before its core: ~/.quiva (the display pipe's
// folder) and ~/.local/share/quiva, the CRC table filled. Returns the
// database file's path there. Exception "The SQLite version is not
// thread-safe".
Glib::ustring prepare_program_folders();

#endif
