#include "ui/ui_file.h"

#include "core/exception.h"
#include "core/i18n.h"

#include <climits>
#include <cstdlib>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <unistd.h>

namespace {

std::string real_path(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string executable_folder()
{
    std::string executable = real_path("/proc/self/exe");
    return executable.empty() ? executable : Glib::path_get_dirname(executable);
}

}

Glib::ustring find_ui_file()
{
    if (const char* path = getenv("QUIVA_UI_FILE"))
    {
        return path;
    }
    const std::string folder = executable_folder();
    if (!folder.empty() && folder == real_path(QUIVA_BUILD_TREE))
    {
        return QUIVA_SOURCE_UI_FILE;
    }
    if (!folder.empty())
    {
        const std::string beside = Glib::build_filename(folder, "..", "share", "quiva", "glade", "quiva.ui");
        if (Glib::file_test(beside, Glib::FILE_TEST_IS_REGULAR))
        {
            return beside;
        }
    }
    return QUIVA_UI_FILE;
}

Glib::RefPtr<Gtk::Builder> load_ui_file(const Glib::ustring& path,
                                        const std::function<void(const Glib::RefPtr<Gtk::Builder>&)>& check)
{
    try
    {
        Glib::RefPtr<Gtk::Builder> builder = Gtk::Builder::create();
        builder->set_translation_domain("quiva");
        builder->add_from_file(path);
        check(builder);
        return builder;
    }
    catch (const Glib::Exception& error)
    {
        throw Exception(Glib::ustring::compose(_("Failed to load the user interface file '%1': %2"),
                                               path, error.what()));
    }
}
