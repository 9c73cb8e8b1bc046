#include "ui/database_question.h"

#include "core/i18n.h"
#include "ui/gdk_lock.h"
#include "ui/widgets.h"

#include <gdk/gdk.h>
#include <glibmm/miscutils.h>
#include <gtkmm/dialog.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/stock.h>

namespace {

enum Answer
{
    FRESH_DATABASE = 0,
    QUIT = 1
};

}

int ask_database_rebuild(const Glib::RefPtr<Gtk::Builder>& builder)
{
    Gtk::Dialog& dialog = require_widget<Gtk::Dialog>(builder, "dialog_database_version");
    const int response = dialog.run();
    dialog.hide();
    return response;
}

bool ask_damaged_database(const DamagedDatabase& damaged)
{
    GdkLock gdk_lock;
    Gtk::MessageDialog dialog(Glib::ustring::compose(_("The database '%1' cannot be used"), damaged.path), false,
                              Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE, true);
    dialog.set_title(_("Quiva database"));
    if (damaged.folder_writable)
    {
        dialog.set_secondary_text(Glib::ustring::compose(
            _("%1.\n\nQuiva can put the file aside as '%2' and start with an empty database. Your channels, the "
              "programme guide and your scheduled recordings stay in the file put aside. If you quit, the file "
              "stays as it is."),
            damaged.reason, Glib::path_get_basename(damaged.aside_path)));
        dialog.add_button(_("_Quit"), QUIT);
        dialog.add_button(_("_Start with an empty database"), FRESH_DATABASE);
    }
    else
    {
        dialog.set_secondary_text(Glib::ustring::compose(
            _("%1.\n\nIts folder '%2' is read-only, so Quiva can neither use the file nor put it aside and start "
              "afresh. Make the folder writable and start Quiva again."),
            damaged.reason, Glib::path_get_dirname(damaged.path)));
        dialog.add_button(_("_Quit"), QUIT);
    }
    dialog.set_default_response(QUIT);
    const int response = dialog.run();
    dialog.hide();
    return damaged.folder_writable && response == FRESH_DATABASE;
}

void show_start_failure(const Glib::ustring& message)
{
    GdkLock gdk_lock;
    if (gdk_display_get_default() == nullptr)
    {
        return;
    }
    Gtk::MessageDialog dialog(_("Quiva cannot start"), false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_NONE, true);
    dialog.set_title("Quiva");
    dialog.set_secondary_text(message);
    dialog.add_button(_("_Quit"), QUIT);
    dialog.run();
    dialog.hide();
}
