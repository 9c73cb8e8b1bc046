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
    tree_view->set_tooltip_column(columns.column_tooltip.index());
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
    Gtk::CellRendererText* problem = Gtk::manage(new Gtk::CellRendererText());
    problem->property_ellipsize() = Pango::ELLIPSIZE_END;
    // Narrow: the whole cause is in the row's tooltip.
    problem->property_width_chars() = 16;
    problem->property_foreground() = "red";
    tree_view->append_column(*Gtk::manage(new Gtk::TreeViewColumn(_("Problem"), *problem)));
    tree_view->get_column(7)->add_attribute(problem->property_text(), columns.column_problem);
    tree_view->get_column(7)->set_resizable(true);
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

// A recording of a stored channel that could not be read keeps its row;
// the failure of one whose channel has gone since shows no name.
Glib::ustring get_channel_name(ChannelManager& channels, guint channel_id, bool required)
{
    if (const Channel* channel = channels.find_channel(channel_id))
    {
        return channel->name;
    }
    if (const UnreadChannel* unread = channels.find_unread_channel(channel_id))
    {
        return unread->name;
    }
    return required ? channels.get_channel_by_id(channel_id).name : Glib::ustring();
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

void ScheduledRecordingsDialog::add_row(const ScheduledRecording& recording, bool scheduled,
                                        const Glib::ustring& problem)
{
    ChannelManager& channels = core.get_channel_manager();
    const guint channel_id = static_cast<guint>(recording.channel_id);
    Gtk::TreeModel::Row row = *store->append();
    row[columns.column_sort] = static_cast<gint64>(recording.start_time);
    row[columns.column_id] = static_cast<guint>(recording.scheduled_recording_id);
    row[columns.column_description] = strip_controls(recording.description);
    row[columns.column_channel] = strip_controls(get_channel_name(channels, channel_id, scheduled));
    row[columns.column_start_time] = get_time_text(recording.start_time, "%a %x %H:%M");
    row[columns.column_duration] = recording.get_duration_text();
    row[columns.column_record] = get_record_text(recording.recurring_type);
    row[columns.column_after] = get_after_text(recording.action_after);
    row[columns.column_device] = recording.device;
    row[columns.column_problem] = problem;
    row[columns.column_tooltip] =
        problem.empty() ? strip_controls(recording.description)
                        : Glib::ustring::compose(_("%1\nFailed: %2"), strip_controls(recording.description), problem);
    row[columns.column_scheduled] = scheduled;
    row[columns.column_failed_start] = problem.empty() ? -1 : static_cast<gint64>(recording.start_time);
}

void ScheduledRecordingsDialog::refresh()
{
    store->clear();
    const ScheduledRecordingList& listed = recordings->get_scheduled_recordings();
    for (const ScheduledRecording& recording : listed)
    {
        const ScheduledRecordingFailure* failure = recordings->find_failure(recording);
        add_row(recording, true, failure != nullptr ? failure->reason : Glib::ustring());
    }
    // What failed before: a one-time recording since removed, an earlier
    // occurrence of a recurring one.
    for (const ScheduledRecordingFailure& failure : recordings->get_failures())
    {
        const bool shown = std::any_of(listed.begin(), listed.end(),
                                       [&failure](const ScheduledRecording& recording) { return failure.is_of(recording); });
        if (!shown)
        {
            add_row(failure.recording, false, failure.reason);
        }
    }
    // Only while something failed: the list is as wide as it was otherwise.
    tree_view->get_column(7)->set_visible(!recordings->get_failures().empty());
    // Once the tree has measured the new rows.
    fit_connection.disconnect();
    fit_connection = Glib::signal_idle().connect([this]() {
        fit_columns();
        return false;
    });
}

Gtk::TreeModel::Row ScheduledRecordingsDialog::get_selected() const
{
    Gtk::TreeModel::iterator selected = tree_view->get_selection()->get_selected();
    if (!selected)
    {
        throw Exception(_("No scheduled recording selected"));
    }
    return *selected;
}

void ScheduledRecordingsDialog::on_add()
{
    recording_dialog->run(this, true);
    refresh();
}

void ScheduledRecordingsDialog::on_edit()
{
    const Gtk::TreeModel::Row row = get_selected();
    if (!row[columns.column_scheduled])
    {
        throw Exception(_("This recording failed and is no longer scheduled: Delete takes it off the list"));
    }
    const ScheduledRecording recording =
        recordings->get_scheduled_recording(static_cast<int>(static_cast<guint>(row[columns.column_id])));
    recording_dialog->run_for(this, recording);
    refresh();
}

// A failure goes first: a recording whose slot still runs is then tried
// again (the folder may have been mended); a second Delete deletes it.
void ScheduledRecordingsDialog::on_delete()
{
    const Gtk::TreeModel::Row row = get_selected();
    const int id = static_cast<int>(static_cast<guint>(row[columns.column_id]));
    const gint64 failed_start = row[columns.column_failed_start];
    if (failed_start >= 0)
    {
        recordings->dismiss_failure(id, static_cast<time_t>(failed_start));
    }
    else
    {
        recordings->delete_scheduled_recording(id);
    }
    refresh();
}
