#include "ui/auto_record_dialog.h"

#include "core/configuration.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "ui/widgets.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/button.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/entry.h>

namespace {

Glib::ustring trim(const Glib::ustring& text)
{
    const std::string raw = text.raw();
    const char* blanks = " \t\n\r\f\v";
    const std::string::size_type first = raw.find_first_not_of(blanks);
    if (first == std::string::npos)
    {
        return Glib::ustring();
    }
    return raw.substr(first, raw.find_last_not_of(blanks) - first + 1);
}

}

AutoRecordDialog::AutoRecordDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                   Configuration& configuration)
    : Gtk::Dialog(cobject), builder(builder), configuration(configuration), store(Gtk::ListStore::create(columns)),
      tree_view(nullptr), edit_pending(false)
{
    tree_view = &require_widget<Gtk::TreeView>(builder, "tree_view_auto_record");
    tree_view->set_model(store);
    Gtk::CellRendererText* renderer = Gtk::manage(new Gtk::CellRendererText());
    renderer->property_editable() = true;
    renderer->signal_editing_started().connect(sigc::mem_fun(*this, &AutoRecordDialog::on_editing_started));
    renderer->signal_edited().connect(sigc::mem_fun(*this, &AutoRecordDialog::on_edited));
    Gtk::TreeViewColumn* column = Gtk::manage(new Gtk::TreeViewColumn(_("Title"), *renderer));
    column->add_attribute(renderer->property_text(), columns.column_title);
    tree_view->append_column(*column);
    require_widget<Gtk::Button>(builder, "button_auto_record_add")
        .signal_clicked()
        .connect(sigc::mem_fun(*this, &AutoRecordDialog::on_add));
    require_widget<Gtk::Button>(builder, "button_auto_record_delete")
        .signal_clicked()
        .connect(sigc::mem_fun(*this, &AutoRecordDialog::on_delete));
}

void AutoRecordDialog::on_editing_started(Gtk::CellEditable* editable, const Glib::ustring& path)
{
    Gtk::Entry* entry = dynamic_cast<Gtk::Entry*>(editable);
    if (entry == nullptr)
    {
        return;
    }
    pending_path = path;
    pending_text = entry->get_text();
    edit_pending = true;
    entry->signal_changed().connect([this, entry]() { pending_text = entry->get_text(); });
    // Escape means the user does not want the typed text.
    entry->signal_key_press_event().connect(
        [this](GdkEventKey* event) {
            if (event->keyval == GDK_Escape)
            {
                edit_pending = false;
            }
            return false;
        },
        false);
}

void AutoRecordDialog::on_edited(const Glib::ustring& path, const Glib::ustring& text)
{
    edit_pending = false;
    Gtk::TreeModel::iterator row = store->get_iter(path);
    if (row)
    {
        (*row)[columns.column_title] = text;
    }
}

void AutoRecordDialog::commit_pending_edit()
{
    if (edit_pending)
    {
        on_edited(pending_path, pending_text);
    }
}

std::vector<Glib::ustring> AutoRecordDialog::get_titles() const
{
    std::vector<Glib::ustring> titles;
    for (const Gtk::TreeModel::Row& row : store->children())
    {
        const Glib::ustring title = trim(row[columns.column_title]);
        if (!title.empty())
        {
            titles.push_back(title);
        }
    }
    return titles;
}

int AutoRecordDialog::run()
{
    edit_pending = false;
    store->clear();
    for (const Glib::ustring& title : configuration.get_string_list("auto_record"))
    {
        (*store->append())[columns.column_title] = title;
    }
    const int response = Gtk::Dialog::run();
    if (response == 0)
    {
        commit_pending_edit();
        configuration.set_string_list("auto_record", get_titles());
        saved();
    }
    edit_pending = false;
    hide();
    return response;
}

void AutoRecordDialog::on_add()
{
    Gtk::TreeModel::iterator row = store->append();
    tree_view->get_selection()->select(row);
}

void AutoRecordDialog::on_delete()
{
    Gtk::TreeModel::iterator selected = tree_view->get_selection()->get_selected();
    if (!selected)
    {
        throw Exception(_("No row selected"));
    }
    edit_pending = false;
    store->erase(selected);
}
