#include "ui/scheduled_recordings_dialog.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "ui/scheduled_recording_dialog.h"
#include "ui/widgets.h"
#include "managers/core.h"

#include <gtkmm/button.h>

ScheduledRecordingsDialog::ScheduledRecordingsDialog(BaseObjectType* cobject,
                                                     const Glib::RefPtr<Gtk::Builder>& builder, Core& core)
    : Gtk::Dialog(cobject), builder(builder), core(core), recordings(&core.get_scheduled_recording_manager()),
      store(Gtk::ListStore::create(columns)), tree_view(nullptr), recording_dialog(nullptr)
{
    tree_view = &require_widget<Gtk::TreeView>(builder, "tree_view_scheduled_recordings");
    store->set_sort_column(columns.column_sort, Gtk::SORT_ASCENDING);
    tree_view->set_model(store);
    tree_view->append_column(_("Description"), columns.column_description);
    tree_view->append_column(_("Channel"), columns.column_channel);
    tree_view->append_column(_("Start Time"), columns.column_start_time);
    tree_view->append_column(_("Duration"), columns.column_duration);
    tree_view->append_column(_("Record"), columns.column_record);
    tree_view->append_column(_("After"), columns.column_after);
    tree_view->append_column(_("Device"), columns.column_device);
    tree_view->signal_row_activated().connect(
        [this](const Gtk::TreeModel::Path&, Gtk::TreeViewColumn*) { on_edit(); });
    require_widget<Gtk::Button>(builder, "button_scheduled_recordings_add")
        .signal_clicked()
        .connect(sigc::mem_fun(*this, &ScheduledRecordingsDialog::on_add));
    require_widget<Gtk::Button>(builder, "button_scheduled_recordings_edit")
        .signal_clicked()
        .connect(sigc::mem_fun(*this, &ScheduledRecordingsDialog::on_edit));
    require_widget<Gtk::Button>(builder, "button_scheduled_recordings_delete")
        .signal_clicked()
        .connect(sigc::mem_fun(*this, &ScheduledRecordingsDialog::on_delete));
}

Glib::ustring ScheduledRecordingsDialog::get_record_text(int recurring_type)
{
    switch (recurring_type)
    {
    case RECURRING_TYPE_EVERY_DAY:
        return "Every day";
    case RECURRING_TYPE_EVERY_WEEK:
        return "Every week";
    case RECURRING_TYPE_EVERY_WEEKDAY:
        return "Every weekday";
    default:
        return "Once";
    }
}

Glib::ustring ScheduledRecordingsDialog::get_after_text(int action_after)
{
    switch (action_after)
    {
    case ACTION_AFTER_CLOSE:
        return "Close Quiva";
    case ACTION_AFTER_SHUTDOWN:
        return "Shutdown";
    default:
        return "Do Nothing";
    }
}

void ScheduledRecordingsDialog::on_show()
{
    refresh();
    Gtk::Dialog::on_show();
}

void ScheduledRecordingsDialog::refresh()
{
    store->clear();
    ChannelManager& channels = core.get_channel_manager();
    for (const ScheduledRecording& recording : recordings->get_scheduled_recordings())
    {
        Gtk::TreeModel::Row row = *store->append();
        row[columns.column_sort] = static_cast<guint>(recording.start_time);
        row[columns.column_id] = static_cast<guint>(recording.scheduled_recording_id);
        row[columns.column_description] = recording.description;
        row[columns.column_channel] = channels.get_channel_by_id(static_cast<guint>(recording.channel_id)).name;
        row[columns.column_start_time] = recording.get_start_time_text();
        row[columns.column_duration] = recording.get_duration_text();
        row[columns.column_record] = get_record_text(recording.recurring_type);
        row[columns.column_after] = get_after_text(recording.action_after);
        row[columns.column_device] = recording.device;
    }
}

int ScheduledRecordingsDialog::get_selected_id() const
{
    Gtk::TreeModel::iterator selected = tree_view->get_selection()->get_selected();
    if (!selected)
    {
        throw Exception(_("No scheduled recording selected"));
    }
    return static_cast<int>(static_cast<guint>((*selected)[columns.column_id]));
}

void ScheduledRecordingsDialog::on_add()
{
    recording_dialog->run(this, true);
    refresh();
}

void ScheduledRecordingsDialog::on_edit()
{
    const ScheduledRecording recording = recordings->get_scheduled_recording(get_selected_id());
    recording_dialog->run_for(this, recording);
    refresh();
}

void ScheduledRecordingsDialog::on_delete()
{
    recordings->delete_scheduled_recording(get_selected_id());
    refresh();
}
