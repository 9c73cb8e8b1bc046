#include "ui/channels_dialog.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/delivery_system.h"
#include "dvb/device_manager.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "ui/current_error.h"
#include "ui/edit_channel_dialog.h"
#include "ui/scan_dialog.h"
#include "ui/widgets.h"
#include "managers/core.h"
#include "ui/gdk_lock.h"

#include <glibmm/main.h>
#include <set>

namespace {

// Drawing frozen while rows come and go; thawed on every way out.
class FrozenWindow
{
public:
    explicit FrozenWindow(Gtk::Widget& widget) : window(widget.get_window())
    {
        if (window)
        {
            window->freeze_updates();
        }
    }
    ~FrozenWindow()
    {
        if (window)
        {
            window->thaw_updates();
        }
    }
    FrozenWindow(const FrozenWindow&) = delete;
    FrozenWindow& operator=(const FrozenWindow&) = delete;

private:
    Glib::RefPtr<Gdk::Window> window;
};

}

ChannelsDialog::ChannelsDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core)
    : Gtk::Dialog(cobject), builder(builder), core(core), store(Gtk::ListStore::create(columns)),
      conflict_action(CONFLICT_ASK), scan_dialog(nullptr), edit_channel_dialog(nullptr), scanned_before_showing(false)
{
    tree_view = &require_widget<Gtk::TreeView>(builder, "tree_view_displayed_channels");
    label_recordings = &require_widget<Gtk::Label>(builder, "label_channels_recordings");
    label_message = &require_widget<Gtk::Label>(builder, "label_channels_message");
    dialog_conflict = &require_widget<Gtk::Dialog>(builder, "dialog_channel_conflict");
    label_conflict_message = &require_widget<Gtk::Label>(builder, "label_channel_conflict_message");
    radio_button_overwrite = &require_widget<Gtk::RadioButton>(builder, "radio_button_channel_conflict_overwrite");
    radio_button_keep = &require_widget<Gtk::RadioButton>(builder, "radio_button_channel_conflict_keep");
    radio_button_rename = &require_widget<Gtk::RadioButton>(builder, "radio_button_channel_conflict_rename");
    check_button_repeat = &require_widget<Gtk::CheckButton>(builder, "check_button_channel_conflict_repeat");

    tree_view->set_model(store);
    add_number_column();
    tree_view->append_column(_("Channel Name"), columns.column_name);
    tree_view->append_column(_("Frequency (Hz)"), columns.column_frequency);
    tree_view->append_column(_("System"), columns.column_system);
    tree_view->get_selection()->set_mode(Gtk::SELECTION_MULTIPLE);
    tree_view->set_search_column(columns.column_name);

    require_widget<Gtk::Button>(builder, "button_scan")
        .signal_clicked()
        .connect([this]() { guard(&ChannelsDialog::on_button_scan_clicked); });
    require_widget<Gtk::Button>(builder, "button_edit_selected_channel")
        .signal_clicked()
        .connect([this]() { guard(&ChannelsDialog::on_button_edit_selected_channel_clicked); });
    require_widget<Gtk::Button>(builder, "button_remove_selected_channels")
        .signal_clicked()
        .connect([this]() { guard(&ChannelsDialog::on_button_remove_selected_channels_clicked); });
}

ChannelsDialog::~ChannelsDialog()
{
    renumber_connection.disconnect();
    delete scan_dialog;
    delete edit_channel_dialog;
    delete dialog_conflict;
}

void ChannelsDialog::guard(void (ChannelsDialog::*action)())
{
    label_message->hide();
    try
    {
        (this->*action)();
    }
    catch (...)
    {
        show_message(get_current_error());
    }
}

void ChannelsDialog::show_message(const Glib::ustring& message)
{
    label_message->set_text(message);
    label_message->show();
}

// Checked before the wizard is built: its window cannot be built again
// once its constructor has failed.
ScanDialog& ChannelsDialog::get_scan_dialog()
{
    if (scan_dialog == nullptr)
    {
        core.get_device_manager().check_frontend();
        scan_dialog = &require_derived_widget<ScanDialog>(builder, "window_scan_wizard", core);
    }
    return *scan_dialog;
}

void ChannelsDialog::append_row(const Channel& channel)
{
    Gtk::TreeModel::Row row = *store->append();
    row[columns.column_name] = channel.name;
    row[columns.column_frequency] = channel.get_transponder_frequency();
    row[columns.column_system] = get_delivery_system_text(channel.transponder.get_delivery_system());
    row[columns.column_channel] = channel;
}

void ChannelsDialog::fill_list()
{
    store->clear();
    for (const Channel& channel : core.get_channel_manager().get_channels())
    {
        append_row(channel);
    }
    show_recordings_to_remove();
}

// The scan waits until the dialog is on screen, inside its own run.
void ChannelsDialog::on_show()
{
    label_message->hide();
    conflict_action = CONFLICT_ASK;
    fill_list();
    if (scanned_before_showing ||
        (core.get_channel_manager().get_channels().empty() && !core.get_device_manager().get_frontends().empty()))
    {
        Glib::signal_idle().connect(sigc::mem_fun(*this, &ChannelsDialog::on_idle_scan));
    }
    Gtk::Dialog::on_show();
}

bool ChannelsDialog::on_idle_scan()
{
    GdkLock gdk_lock;
    if (get_visible())
    {
        guard(scanned_before_showing ? &ChannelsDialog::take_found_channels : &ChannelsDialog::on_button_scan_clicked);
    }
    scanned_before_showing = false;
    return false;
}

void ChannelsDialog::on_button_scan_clicked()
{
    ScanDialog& wizard = get_scan_dialog();
    wizard.run(*this);
    // A quit hides this dialog under the wizard: nothing is taken then.
    if (get_visible())
    {
        take_found_channels();
    }
}

// Without a window manager a wizard over this dialog hides only part of it;
// alone over the main window it reads as the one thing to do.
void ChannelsDialog::scan_before_showing(Gtk::Window& parent)
{
    ScanDialog& wizard = get_scan_dialog();
    wizard.run(parent);
    scanned_before_showing = true;
}

void ChannelsDialog::take_found_channels()
{
    ScanDialog& wizard = get_scan_dialog();
    conflict_action = CONFLICT_ASK;
    check_button_repeat->set_active(false);
    for (const Channel& channel : wizard.get_selected_channels())
    {
        if (!import_channel(channel))
        {
            break;
        }
    }
    show_recordings_to_remove();
}

ChannelsDialog::ConflictAction ChannelsDialog::ask_conflict(const Glib::ustring& name, bool& cancelled)
{
    if (conflict_action != CONFLICT_ASK)
    {
        g_debug("Repeating channel conflict action");
        return ConflictAction(conflict_action);
    }
    label_conflict_message->set_markup(
        Glib::ustring::compose(_("A channel named <b>'%1'</b> already exists."), encode_xml(name)));
    dialog_conflict->set_transient_for(*this);
    const int response = dialog_conflict->run();
    dialog_conflict->hide();
    if (response != 0)
    {
        g_debug("Import cancelled");
        cancelled = true;
        return CONFLICT_ASK;
    }
    ConflictAction answer = radio_button_overwrite->get_active() ? CONFLICT_OVERWRITE
                            : radio_button_keep->get_active()    ? CONFLICT_KEEP
                                                                 : CONFLICT_RENAME;
    if (check_button_repeat->get_active())
    {
        g_debug("Setting repeating channel conflict action");
        conflict_action = answer;
    }
    return answer;
}

// One question per found channel, about the first row of its name. An
// overwritten channel keeps its id, and with it its guide, its scheduled
// recordings and its place as the last channel shown.
bool ChannelsDialog::import_channel(const Channel& channel)
{
    Glib::ustring name = channel.name;
    for (const Gtk::TreeModel::Row& row : store->children())
    {
        if (row[columns.column_name] != channel.name)
        {
            continue;
        }
        g_debug("Channel add: conflict with '%s'", channel.name.c_str());
        bool cancelled = false;
        const ConflictAction answer = ask_conflict(channel.name, cancelled);
        if (cancelled)
        {
            return false;
        }
        if (answer == CONFLICT_OVERWRITE)
        {
            g_debug("Overwriting channel");
            const Channel listed = row[columns.column_channel];
            Channel replacement = channel;
            replacement.channel_id = listed.channel_id;
            replacement.epg_events = listed.epg_events;
            row[columns.column_name] = channel.name;
            row[columns.column_frequency] = channel.get_transponder_frequency();
            row[columns.column_system] = get_delivery_system_text(replacement.transponder.get_delivery_system());
            row[columns.column_channel] = replacement;
            return true;
        }
        if (answer == CONFLICT_KEEP)
        {
            g_debug("Keeping channel");
            return true;
        }
        g_debug("Renaming new channel");
        int number = 2;
        do
        {
            name = Glib::ustring::compose("%1 (%2)", channel.name, number++);
        } while (contains_name(name));
        break;
    }
    Channel added = channel;
    added.name = name;
    append_row(added);
    return true;
}

bool ChannelsDialog::contains_name(const Glib::ustring& name)
{
    for (const Gtk::TreeModel::Row& row : store->children())
    {
        if (row[columns.column_name] == name)
        {
            return true;
        }
    }
    return false;
}

void ChannelsDialog::on_button_remove_selected_channels_clicked()
{
    FrozenWindow frozen(*this);
    Glib::RefPtr<Gtk::TreeSelection> selection = tree_view->get_selection();
    std::vector<Gtk::TreeModel::Path> selected = selection->get_selected_rows();
    while (!selected.empty())
    {
        store->erase(store->get_iter(selected.front()));
        selected = selection->get_selected_rows();
    }
    show_recordings_to_remove();
}

// Drawing stays on while the edit dialog runs over this one.
void ChannelsDialog::on_button_edit_selected_channel_clicked()
{
    const std::vector<Gtk::TreeModel::Path> selected = tree_view->get_selection()->get_selected_rows();
    if (selected.empty())
    {
        throw Exception(_("No channel selected"));
    }
    if (selected.size() > 1)
    {
        throw Exception(_("Select only one channel"));
    }
    if (edit_channel_dialog == nullptr)
    {
        edit_channel_dialog = &require_derived_widget<EditChannelDialog>(builder, "dialog_edit_channel");
    }
    Gtk::TreeModel::Row row = *store->get_iter(selected.front());
    Channel channel = row[columns.column_channel];
    std::set<Glib::ustring> other_names;
    for (const Gtk::TreeModel::Row& other : store->children())
    {
        if (other != row)
        {
            other_names.insert(other[columns.column_name]);
        }
    }
    if (edit_channel_dialog->edit(*this, channel, other_names))
    {
        FrozenWindow frozen(*this);
        row[columns.column_name] = channel.name;
        row[columns.column_channel] = channel;
    }
}

ChannelList ChannelsDialog::get_channels()
{
    ChannelList channels;
    int position = 0;
    for (const Gtk::TreeModel::Row& row : store->children())
    {
        Channel channel = row[columns.column_channel];
        channel.sort_order = position++;
        channels.push_back(channel);
    }
    return channels;
}

// Saying beforehand what OK will delete, while the user can still undo it.
void ChannelsDialog::show_recordings_to_remove()
{
    const ScheduledRecordingList& recordings = core.get_scheduled_recording_manager().get_scheduled_recordings();
    std::set<unsigned int> kept;
    // Each row's channel is a copy with its guide: read them only when needed.
    for (auto row = store->children().begin(); !recordings.empty() && row != store->children().end(); ++row)
    {
        const Channel channel = (*row)[columns.column_channel];
        kept.insert(channel.channel_id);
    }
    Glib::ustring lost;
    for (const ScheduledRecording& recording : recordings)
    {
        if (kept.count(static_cast<unsigned int>(recording.channel_id)) == 0)
        {
            lost += (lost.empty() ? "" : ", ") + recording.description;
        }
    }
    label_recordings->set_text(
        lost.empty() ? Glib::ustring()
                     : Glib::ustring::compose(_("OK also deletes the scheduled recordings of the channels removed: %1"),
                                              lost));
    label_recordings->set_visible(!lost.empty());
}
