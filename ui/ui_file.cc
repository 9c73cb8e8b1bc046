/*
 * Chooses the interface file and loads it into a builder, adding the path to any Glib error on the
 * way.
 */
#include "ui/ui_file.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "core/program_files.h"

#include <cstdlib>

Glib::ustring find_ui_file()
{
    // A variable set to an empty string still wins, as getenv returns null only when it is unset.
    if (const char* path = getenv("QUIVA_UI_FILE"))
    {
        return path;
    }
    return find_program_file({QUIVA_SOURCE_UI_FILE, QUIVA_DATA_DIR_BESIDE_PROGRAM "/glade/quiva.ui", QUIVA_UI_FILE});
}

Glib::RefPtr<Gtk::Builder> load_ui_file(const Glib::ustring& path,
                                        const std::function<void(const Glib::RefPtr<Gtk::Builder>&)>& check)
{
    try
    {
        Glib::RefPtr<Gtk::Builder> builder = Gtk::Builder::create();
        // Must precede add_from_file, which translates strings while parsing.
        builder->set_translation_domain("quiva");
        builder->add_from_file(path);
        // Inside the try so that Glib errors from check also gain the path.
        check(builder);
        return builder;
    }
    catch (const Glib::Exception& error)
    {
        throw Exception(Glib::ustring::compose(_("Failed to load the user interface file '%1': %2"),
                                               path, error.what()));
    }
}
