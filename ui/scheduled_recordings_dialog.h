#ifndef QUIVA_UI_SCHEDULED_RECORDINGS_DIALOG_H
#define QUIVA_UI_SCHEDULED_RECORDINGS_DIALOG_H

#include "managers/scheduled_recording.h"

#include <gtkmm/builder.h>
#include <gtkmm/dialog.h>
#include <gtkmm/liststore.h>
#include <gtkmm/treeview.h>

class Core;

class ScheduledRecordingDialog;
class ScheduledRecordingManager;

// Every scheduled recording with its channel, start, length, repetition,
// after-action and tuner, sorted by start; Add, Edit (or a double click) and
// Delete. An occurrence that failed stays listed with its cause until Delete
// dismisses it, also once a one-time recording is over or a recurring one
// has moved on; one whose slot still runs is then tried again. The list is read again each time the dialog shows and after
// each change. Obtained from the UI file as the derived widget
// "dialog_scheduled_recordings"; GTK main thread only.
class ScheduledRecordingsDialog : public Gtk::Dialog
{
public:
    class ModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        ModelColumns()
        {
            add(column_sort);
            add(column_id);
            add(column_description);
            add(column_channel);
            add(column_start_time);
            add(column_duration);
            add(column_record);
            add(column_after);
            add(column_device);
            add(column_problem);
            add(column_tooltip);
            add(column_scheduled);
            add(column_failed_start);
        }
        Gtk::TreeModelColumn<gint64> column_sort;
        Gtk::TreeModelColumn<guint> column_id;
        Gtk::TreeModelColumn<Glib::ustring> column_description;
        Gtk::TreeModelColumn<Glib::ustring> column_channel;
        Gtk::TreeModelColumn<Glib::ustring> column_start_time;
        Gtk::TreeModelColumn<Glib::ustring> column_duration;
        Gtk::TreeModelColumn<Glib::ustring> column_record;
        Gtk::TreeModelColumn<Glib::ustring> column_after;
        Gtk::TreeModelColumn<Glib::ustring> column_device;
        // Why the occurrence shown failed, or empty.
        Gtk::TreeModelColumn<Glib::ustring> column_problem;
        Gtk::TreeModelColumn<Glib::ustring> column_tooltip;
        // Whether the row stands for a stored recording (not only a failure).
        Gtk::TreeModelColumn<bool> column_scheduled;
        // The start of the failed occurrence shown, or -1.
        Gtk::TreeModelColumn<gint64> column_failed_start;
    };

    ScheduledRecordingsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core);
    ~ScheduledRecordingsDialog() override;

    // The recordings shown and changed; the program's own unless set.
    void set_manager(ScheduledRecordingManager& manager) { recordings = &manager; }

    // The dialog that Add and Edit run; set once by the window that owns both.
    void set_recording_dialog(ScheduledRecordingDialog* dialog) { recording_dialog = dialog; }
    void refresh();
    const Glib::RefPtr<Gtk::ListStore>& get_store() const { return store; }

    // The list's texts for the codes, not translated.
    static Glib::ustring get_record_text(int recurring_type);
    static Glib::ustring get_after_text(int action_after);

    void on_add();
    void on_edit();
    void on_delete();

private:
    void on_show() override;
    void fit_columns();
    void add_row(const ScheduledRecording& recording, bool scheduled, const Glib::ustring& problem);
    // Exception "No scheduled recording selected".
    Gtk::TreeModel::Row get_selected() const;

    Glib::RefPtr<Gtk::Builder> builder;
    Core& core;
    ScheduledRecordingManager* recordings;
    ModelColumns columns;
    Glib::RefPtr<Gtk::ListStore> store;
    Gtk::TreeView* tree_view;
    ScheduledRecordingDialog* recording_dialog;
    sigc::connection fit_connection;
};

#endif
