#include "core/program_files.h"

#include <climits>
#include <cstdlib>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

namespace {

std::string resolve(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

}

std::string get_program_folder()
{
    const std::string program = resolve("/proc/self/exe");
    return program.empty() ? program : Glib::path_get_dirname(program);
}

std::string locate_program_file(const ProgramFile& file, const std::string& program_folder,
                                const std::string& build_tree)
{
    if (program_folder.empty())
    {
        return file.fallback;
    }
    const std::string build_folder = resolve(build_tree);
    if (!build_folder.empty() && resolve(program_folder) == build_folder)
    {
        return file.in_build_tree;
    }
    const std::string beside = Glib::build_filename(program_folder, file.beside_program);
    return Glib::file_test(beside, Glib::FILE_TEST_EXISTS) ? beside : file.fallback;
}

std::string find_program_file(const ProgramFile& file)
{
    return locate_program_file(file, get_program_folder(), QUIVA_BUILD_TREE);
}

std::string find_locale_folder()
{
    return find_program_file({QUIVA_BUILD_LOCALE_DIR, QUIVA_LOCALE_DIR_BESIDE_PROGRAM, QUIVA_LOCALE_DIR});
}

std::string find_icon_folder()
{
    return find_program_file({QUIVA_BUILD_ICON_DIR, QUIVA_ICON_DIR_BESIDE_PROGRAM, ""});
}
