#include "ui/database_question.h"

#include "ui/widgets.h"

#include <gtkmm/dialog.h>

int ask_database_rebuild(const Glib::RefPtr<Gtk::Builder>& builder)
{
    Gtk::Dialog& dialog = require_widget<Gtk::Dialog>(builder, "dialog_database_version");
    const int response = dialog.run();
    dialog.hide();
    return response;
}
