#include "tests/ui/wizard_driver.h"

#include "tests/ui/ui_fixture.h"
#include "ui/combo_box_text.h"
#include "ui/scan_dialog.h"

#include <gtkmm/filechooserbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/treeview.h>

namespace {

template <class Widget>
Widget& find(const Glib::RefPtr<Gtk::Builder>& builder, const char* name)
{
    Widget* widget = nullptr;
    builder->get_widget(name, widget);
    if (widget == nullptr)
    {
        throw std::runtime_error(std::string("no widget ") + name);
    }
    return *widget;
}

}

bool choose_file(const Glib::RefPtr<Gtk::Builder>& builder, const char* chooser, const std::string& path)
{
    Gtk::FileChooserButton& button = find<Gtk::FileChooserButton>(builder, chooser);
    button.set_filename(path);
    const bool taken = wait_until([&button, &path]() { return button.get_filename() == path; }, 10000);
    const char* radio = std::string(chooser) == "file_chooser_button_import" ? "radio_button_import"
                                                                             : "radio_button_scan";
    find<Gtk::RadioButton>(builder, radio).set_active(true);
    return taken;
}

void choose_country(const Glib::RefPtr<Gtk::Builder>& builder, const std::string& value)
{
    ComboBoxText* combo = nullptr;
    builder->get_widget_derived("combo_box_auto_scan_range", combo);
    combo->set_active_value(value);
    find<Gtk::RadioButton>(builder, "radio_button_auto_scan").set_active(true);
}

std::vector<ResultRow> read_results(const Glib::RefPtr<Gtk::Builder>& builder)
{
    ScanDialog::ModelColumns columns;
    std::vector<ResultRow> rows;
    for (const Gtk::TreeModel::Row& row : find<Gtk::TreeView>(builder, "tree_view_scanned_channels").get_model()->children())
    {
        const Transponder transponder = row[columns.column_transponder];
        const dvb_frontend_parameters& parameters = transponder.frontend_parameters;
        rows.push_back({row[columns.column_service_id], Glib::ustring(row[columns.column_name]).raw(),
                        parameters.frequency, Glib::ustring(row[columns.column_signal_strength]).raw()});
    }
    return rows;
}

std::string get_progress_text(const Glib::RefPtr<Gtk::Builder>& builder)
{
    return find<Gtk::ProgressBar>(builder, "progress_bar_scan").get_text().raw();
}

std::string get_label_text(const Glib::RefPtr<Gtk::Builder>& builder, const char* name)
{
    Gtk::Label& label = find<Gtk::Label>(builder, name);
    return label.get_visible() ? label.get_text().raw() : std::string();
}
