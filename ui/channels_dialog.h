#ifndef QUIVA_UI_CHANNELS_DIALOG_H
#define QUIVA_UI_CHANNELS_DIALOG_H

#include "dvb/channel.h"

#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/treeview.h>

class Core;

class EditChannelDialog;
class ScanDialog;

// The dialog "dialog_channels" where the user curates a private copy of the
// channel list: remove, edit, scan and merge what the wizard found, asking
// in "dialog_channel_conflict" when a found channel has a listed name. The
// main window runs it and hands get_channels() to the channel manager on
// OK. Owns the wizard and the edit and conflict dialogs it fetched. GTK
// main thread only.
class ChannelsDialog : public Gtk::Dialog
{
public:
    class ModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        ModelColumns()
        {
            add(column_name);
            add(column_frequency);
            add(column_system);
            add(column_channel);
        }
        Gtk::TreeModelColumn<Glib::ustring> column_name;
        Gtk::TreeModelColumn<unsigned int> column_frequency;
        Gtk::TreeModelColumn<Glib::ustring> column_system;
        Gtk::TreeModelColumn<Channel> column_channel;
    };

    // The remembered answer to name conflicts.
    enum ConflictAction { CONFLICT_ASK = 0, CONFLICT_OVERWRITE = 1, CONFLICT_KEEP = 2, CONFLICT_RENAME = 3 };

    ChannelsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core);
    ~ChannelsDialog() override;

    // The rows in order, each channel with its guide and its position as
    // sort order.
    ChannelList get_channels();
    // Adds one found channel, resolving a name conflict; false when the user
    // stopped the import.
    bool import_channel(const Channel& channel);
    bool contains_name(const Glib::ustring& name);

    void on_button_scan_clicked();
    // The first run's scan: the wizard alone, over parent, before this
    // dialog shows; showing then takes what it found.
    void scan_before_showing(Gtk::Window& parent);
    void on_button_edit_selected_channel_clicked();
    void on_button_remove_selected_channels_clicked();
    // Moves the selected rows one place up (-1) or down (1).
    void move_selected_rows(int step);

    // The wizard, fetched on first use; Exception "There are no DVB devices
    // available" without a tuner, before the window is built.
    ScanDialog& get_scan_dialog();

private:
    void on_show() override;
    void append_row(const Channel& channel);
    void add_number_column();
    void renumber_later();
    void fill_list();
    ConflictAction ask_conflict(const Glib::ustring& name, bool& cancelled);
    void show_recordings_to_remove();
    void show_message(const Glib::ustring& message);
    bool on_idle_scan();
    void take_found_channels();
    // A handler's errors shown in the dialog, not behind it.
    void guard(void (ChannelsDialog::*action)());

    Glib::RefPtr<Gtk::Builder> builder;
    Core& core;
    ModelColumns columns;
    Glib::RefPtr<Gtk::ListStore> store;
    int conflict_action;
    Gtk::TreeView* tree_view;
    Gtk::Label* label_recordings;
    Gtk::Label* label_message;
    Gtk::Dialog* dialog_conflict;
    Gtk::Label* label_conflict_message;
    Gtk::RadioButton* radio_button_overwrite;
    Gtk::RadioButton* radio_button_keep;
    Gtk::RadioButton* radio_button_rename;
    Gtk::CheckButton* check_button_repeat;
    ScanDialog* scan_dialog;
    EditChannelDialog* edit_channel_dialog;
    sigc::connection renumber_connection;
    bool scanned_before_showing;
};

#endif
