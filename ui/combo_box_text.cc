#include "ui/combo_box_text.h"

#include "core/exception.h"
#include "core/i18n.h"

ComboBoxText::ComboBoxText(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::ComboBox(cobject), store(Gtk::ListStore::create(columns))
{
    set_model(store);
    Gtk::CellLayout::clear();
    pack_start(columns.column_text, true);
    set_active(0);
}

void ComboBoxText::clear_items()
{
    store->clear();
}

void ComboBoxText::append_text(const Glib::ustring& text, const Glib::ustring& value)
{
    Gtk::TreeModel::Row row = *store->append();
    row[columns.column_text] = text;
    row[columns.column_value] = value;
}

void ComboBoxText::select_where(const Gtk::TreeModelColumn<Glib::ustring>& column, const Glib::ustring& wanted)
{
    for (Gtk::TreeModel::iterator i = store->children().begin(); i != store->children().end(); ++i)
    {
        if ((*i)[column] == wanted)
        {
            set_active(i);
        }
    }
}

void ComboBoxText::set_active_text(const Glib::ustring& text)
{
    select_where(columns.column_text, text);
}

void ComboBoxText::set_active_value(const Glib::ustring& value)
{
    select_where(columns.column_value, value);
}

Gtk::TreeModel::const_iterator ComboBoxText::get_active_row() const
{
    Gtk::TreeModel::const_iterator active = get_active();
    if (!active)
    {
        throw Exception(_("Failed to get active text value"));
    }
    return active;
}

Glib::ustring ComboBoxText::get_active_text() const
{
    return (*get_active_row())[columns.column_text];
}

Glib::ustring ComboBoxText::get_active_value() const
{
    return (*get_active_row())[columns.column_value];
}
