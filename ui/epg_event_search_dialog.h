#ifndef QUIVA_UI_EPG_EVENT_SEARCH_DIALOG_H
#define QUIVA_UI_EPG_EVENT_SEARCH_DIALOG_H

#include "dvb/epg_event.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/builder.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxentry.h>
#include <gtkmm/dialog.h>
#include <gtkmm/liststore.h>
#include <gtkmm/treeview.h>

class Core;

class EpgEventDialog;

// Searches the guide of every channel for a text, keeps the texts searched
// before, lists the programmes found by start, opens one on activation and
// schedules or cancels it on a right click. Obtained from the UI file as the
// derived widget "dialog_epg_event_search"; GTK main thread only.
class EpgEventSearchDialog : public Gtk::Dialog
{
public:
    class SearchModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        SearchModelColumns() { add(column_text); }
        Gtk::TreeModelColumn<Glib::ustring> column_text;
    };

    class ResultsModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        ResultsModelColumns()
        {
            add(column_id);
            add(column_title);
            add(column_channel_id);
            add(column_channel);
            add(column_start_time);
            add(column_start_time_text);
            add(column_duration);
            add(column_event);
            add(column_image);
        }
        Gtk::TreeModelColumn<guint> column_id;
        Gtk::TreeModelColumn<Glib::ustring> column_title;
        Gtk::TreeModelColumn<guint> column_channel_id;
        Gtk::TreeModelColumn<Glib::ustring> column_channel;
        Gtk::TreeModelColumn<gint64> column_start_time;
        Gtk::TreeModelColumn<Glib::ustring> column_start_time_text;
        Gtk::TreeModelColumn<Glib::ustring> column_duration;
        Gtk::TreeModelColumn<EpgEvent> column_event;
        Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> column_image;
    };

    EpgEventSearchDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core);

    // Exception "No search text specified" for an empty text; says "No
    // results" in a message box when nothing matches.
    void search();
    // What opens a result (the main window gives the event dialog).
    void set_event_dialog(EpgEventDialog* dialog) { event_dialog = dialog; }

    const Glib::RefPtr<Gtk::ListStore>& get_results() const { return results; }
    const ResultsModelColumns& get_results_columns() const { return results_columns; }

private:
    void on_show() override;
    void load_history();
    bool remember(const Glib::ustring& text);
    // Rows found, without a word when there are none.
    size_t fill_results(const Glib::ustring& text);
    void on_row_activated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column);
    bool on_results_button_press(GdkEventButton* event);

    Glib::RefPtr<Gtk::Builder> builder;
    Core& core;
    Gtk::ComboBoxEntry* combo_box_entry_search;
    Gtk::CheckButton* check_button_search_description;
    Gtk::TreeView* tree_view;
    SearchModelColumns search_columns;
    ResultsModelColumns results_columns;
    Glib::RefPtr<Gtk::ListStore> history;
    Glib::RefPtr<Gtk::ListStore> results;
    Glib::RefPtr<Gdk::Pixbuf> record_image;
    EpgEventDialog* event_dialog;
};

#endif
