#ifndef QUIVA_CORE_PROGRAM_FILES_H
#define QUIVA_CORE_PROGRAM_FILES_H

#include <string>

// Where quiva finds the files that ship with it. A program run from its
// build folder takes the build tree's copy, so that a stale installed one
// never hides an edit; an installed program takes the file at its installed
// place relative to its own folder, so a staged install (DESTDIR, another
// prefix) finds its own; anything else gets the fallback.
struct ProgramFile
{
    std::string in_build_tree;       // absolute path in the build tree
    std::string beside_program;      // relative to the program's folder
    std::string fallback;            // used when neither applies
};

// The folder of the running executable, resolved; empty when unknown.
std::string get_program_folder();

// Picks the path for a program running in program_folder, where build_tree
// is the build folder the program was compiled in. The beside path is taken
// only when it exists; the build tree's always, so that a missing build
// file shows as an error instead of an old installed copy.
std::string locate_program_file(const ProgramFile& file, const std::string& program_folder,
                                const std::string& build_tree);

// The same for the running program and this build.
std::string find_program_file(const ProgramFile& file);

// The message catalogues' folder for bindtextdomain.
std::string find_locale_folder();

// The folder of icon themes that holds quiva's own icons, for the icon
// theme's search path; empty when only the desktop's theme path has them.
std::string find_icon_folder();

#endif
