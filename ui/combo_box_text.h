#ifndef QUIVA_UI_COMBO_BOX_TEXT_H
#define QUIVA_UI_COMBO_BOX_TEXT_H

#include <gtkmm/builder.h>
#include <gtkmm/combobox.h>
#include <gtkmm/liststore.h>

// A drop-down list of texts that each carry a value, filled, selected and
// read by text or value rather than by position.
class ComboBoxText : public Gtk::ComboBox
{
public:
    class ModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        ModelColumns()
        {
            add(column_text);
            add(column_value);
        }
        Gtk::TreeModelColumn<Glib::ustring> column_text;
        Gtk::TreeModelColumn<Glib::ustring> column_value;
    };

    ComboBoxText(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);

    void clear_items();
    void append_text(const Glib::ustring& text, const Glib::ustring& value = "");
    // The last matching row wins; no match keeps the selection.
    void set_active_text(const Glib::ustring& text);
    void set_active_value(const Glib::ustring& value);
    // Exception "Failed to get active text value" when nothing is selected.
    Glib::ustring get_active_text() const;
    Glib::ustring get_active_value() const;

private:
    void select_where(const Gtk::TreeModelColumn<Glib::ustring>& column, const Glib::ustring& wanted);
    Gtk::TreeModel::const_iterator get_active_row() const;

    ModelColumns columns;
    Glib::RefPtr<Gtk::ListStore> store;
};

#endif
