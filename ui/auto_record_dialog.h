#ifndef QUIVA_UI_AUTO_RECORD_DIALOG_H
#define QUIVA_UI_AUTO_RECORD_DIALOG_H

#include <glibmm/ustring.h>
#include <gtkmm/builder.h>
#include <gtkmm/dialog.h>
#include <gtkmm/liststore.h>
#include <gtkmm/treeview.h>
#include <vector>

class Configuration;

// The programme titles recorded whenever the guide announces them (the
// auto_record setting), one editable row each. Closing with the dialog's
// button (response 0) stores the titles trimmed, without empty ones, and
// emits signal_saved; closing any other way discards the edits. Obtained
// from the UI file as the derived widget "dialog_auto_record"; GTK main
// thread only.
class AutoRecordDialog : public Gtk::Dialog
{
public:
    class ModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        ModelColumns() { add(column_title); }
        Gtk::TreeModelColumn<Glib::ustring> column_title;
    };

    AutoRecordDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Configuration& configuration);

    // Loads, runs modally, saves on response 0, hides; returns the response.
    int run();
    // The rows as they would be stored.
    std::vector<Glib::ustring> get_titles() const;
    // After a save: the application searches the guide at once.
    sigc::signal<void>& signal_saved() { return saved; }

    void on_add();
    // Exception "No row selected".
    void on_delete();

private:
    void on_editing_started(Gtk::CellEditable* editable, const Glib::ustring& path);
    void on_edited(const Glib::ustring& path, const Glib::ustring& text);
    // GTK 2's text renderer cancels an edit when its entry loses focus, as
    // it does when the user clicks Close: the text typed is kept here until
    // the edit ends one way or the other.
    void commit_pending_edit();

    Glib::RefPtr<Gtk::Builder> builder;
    Configuration& configuration;
    ModelColumns columns;
    Glib::RefPtr<Gtk::ListStore> store;
    Gtk::TreeView* tree_view;
    Glib::ustring pending_path;
    Glib::ustring pending_text;
    bool edit_pending;
    sigc::signal<void> saved;
};

#endif
