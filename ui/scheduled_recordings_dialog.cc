#include "ui/scheduled_recordings_dialog.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "ui/scheduled_recording_dialog.h"
#include "ui/widgets.h"
#include "managers/core.h"

#include <algorithm>
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cellrenderertext.h>

ScheduledRecordingsDialog::ScheduledRecordingsDialog(BaseObjectType* cobject,
                                                     const Glib::RefPtr<Gtk::Builder>& builder, Core& core)
    : Gtk::Dialog(cobject), builder(builder), core(core), recordings(&core.get_scheduled_recording_manager()),
      store(Gtk::ListStore::create(columns)), tree_view(nullptr), recording_dialog(nullptr)
{
    tree_view = &require_widget<Gtk::TreeView>(builder, "tree_view_scheduled_recordings");
    store->set_sort_column(columns.column_sort, Gtk::SORT_ASCENDING);
    tree_view->set_model(store);
    // A long description gives way to the other columns; its tooltip has it whole.
    Gtk::CellRendererText* description = Gtk::manage(new Gtk::CellRendererText());
    description->property_ellipsize() = Pango::ELLIPSIZE_END;
    description->property_width_chars() = 24;
    Gtk::TreeViewColumn* description_column = Gtk::manage(new Gtk::TreeViewColumn(_("Description"), *description));
    description_column->add_attribute(description->property_text(), columns.column_description);
    description_column->set_expand(true);
    description_column->set_resizable(true);
    tree_view->append_column(*description_column);
    tree_view->set_tooltip_column(columns.column_description.index());
    tree_view->append_column(_("Channel"), columns.column_channel);
    tree_view->append_column(_("Start Time"), columns.column_start_time);
    tree_view->append_column(_("Duration"), columns.column_duration);
    tree_view->append_column(_("Record"), columns.column_record);
    tree_view->append_column(_("After"), columns.column_after);
    // Room for "/dev/dvb/adapter0/frontend0"; a longer path keeps its end.
    Gtk::CellRendererText* device = Gtk::manage(new Gtk::CellRendererText());
    device->property_ellipsize() = Pango::ELLIPSIZE_START;
    device->property_width_chars() = 27;
    tree_view->append_column(*Gtk::manage(new Gtk::TreeViewColumn(_("Device"), *device)));
    tree_view->get_column(6)->add_attribute(device->property_text(), columns.column_device);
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

ScheduledRecordingsDialog::~ScheduledRecordingsDialog()
{
    fit_connection.disconnect();
}

void ScheduledRecordingsDialog::on_show()
{
    refresh();
    Gtk::Dialog::on_show();
}

namespace {

// A recording of a stored channel that could not be read keeps its row.
Glib::ustring get_channel_name(ChannelManager& channels, guint channel_id)
{
    if (const Channel* channel = channels.find_channel(channel_id))
    {
        return channel->name;
    }
    if (const UnreadChannel* unread = channels.find_unread_channel(channel_id))
    {
        return unread->name;
    }
    return channels.get_channel_by_id(channel_id).name;
}

}

// The list is as wide as its columns ask, up to the screen's width: the
// tuner's path and the after-action are seen without scrolling.
void ScheduledRecordingsDialog::fit_columns()
{
    Gtk::Widget* scrolled = tree_view->get_parent();
    if (scrolled == nullptr)
    {
        return;
    }
    scrolled->set_size_request(-1, -1);
    // Frame and scroll bar inside, the dialog's borders outside.
    const int frame = 24;
    const int borders = 24;
    const int wanted = tree_view->size_request().width + frame;
    scrolled->set_size_request(std::min(wanted, get_screen()->get_width() - borders), -1);
}

void ScheduledRecordingsDialog::refresh()
{
    store->clear();
    ChannelManager& channels = core.get_channel_manager();
    for (const ScheduledRecording& recording : recordings->get_scheduled_recordings())
    {
        Gtk::TreeModel::Row row = *store->append();
        row[columns.column_sort] = static_cast<gint64>(recording.start_time);
        row[columns.column_id] = static_cast<guint>(recording.scheduled_recording_id);
        row[columns.column_description] = strip_controls(recording.description);
        row[columns.column_channel] = strip_controls(get_channel_name(channels, static_cast<guint>(recording.channel_id)));
        row[columns.column_start_time] = get_time_text(recording.start_time, "%a %x %H:%M");
        row[columns.column_duration] = recording.get_duration_text();
        row[columns.column_record] = get_record_text(recording.recurring_type);
        row[columns.column_after] = get_after_text(recording.action_after);
        row[columns.column_device] = recording.device;
    }
    // Once the tree has measured the new rows.
    fit_connection.disconnect();
    fit_connection = Glib::signal_idle().connect([this]() {
        fit_columns();
        return false;
    });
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
