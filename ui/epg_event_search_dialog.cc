#include "ui/epg_event_search_dialog.h"

#include "core/common.h"
#include "core/configuration.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "ui/epg_event_dialog.h"
#include "ui/widgets.h"
#include "managers/core.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/stock.h>

EpgEventSearchDialog::EpgEventSearchDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                           Core& core)
    : Gtk::Dialog(cobject), builder(builder), core(core), combo_box_entry_search(nullptr),
      check_button_search_description(nullptr), tree_view(nullptr), history(Gtk::ListStore::create(search_columns)),
      results(Gtk::ListStore::create(results_columns)), event_dialog(nullptr)
{
    builder->get_widget("combo_box_entry_search", combo_box_entry_search);
    builder->get_widget("check_button_search_description", check_button_search_description);
    builder->get_widget("tree_view_epg_event_search", tree_view);
    history->set_sort_column(search_columns.column_text, Gtk::SORT_ASCENDING);
    combo_box_entry_search->set_model(history);
    combo_box_entry_search->set_text_column(search_columns.column_text);
    results->set_sort_column(results_columns.column_start_time, Gtk::SORT_ASCENDING);
    tree_view->set_model(results);
    tree_view->append_column(" ", results_columns.column_image);
    tree_view->append_column(_("Title"), results_columns.column_title);
    tree_view->append_column(_("Channel"), results_columns.column_channel);
    tree_view->append_column(_("Start Time"), results_columns.column_start_time_text);
    tree_view->append_column(_("Duration"), results_columns.column_duration);
    record_image = render_icon(Gtk::Stock::MEDIA_RECORD, Gtk::ICON_SIZE_MENU);

    Gtk::Button* find = nullptr;
    builder->get_widget("button_epg_event_search_find", find);
    find->signal_clicked().connect(sigc::mem_fun(*this, &EpgEventSearchDialog::search));
    combo_box_entry_search->get_entry()->signal_activate().connect(
        sigc::mem_fun(*this, &EpgEventSearchDialog::search));
    tree_view->signal_row_activated().connect(sigc::mem_fun(*this, &EpgEventSearchDialog::on_row_activated));
    // Before the tree view's own handler, which ends the press there.
    tree_view->signal_button_press_event().connect(
        sigc::mem_fun(*this, &EpgEventSearchDialog::on_results_button_press), false);
}

void EpgEventSearchDialog::on_show()
{
    load_history();
    Gtk::Dialog::on_show();
}

void EpgEventSearchDialog::load_history()
{
    history->clear();
    for (const Glib::ustring& text : core.get_configuration().get_string_list("recent_searches"))
    {
        (*history->append())[search_columns.column_text] = text;
    }
}

// True when the text was new to the history.
bool EpgEventSearchDialog::remember(const Glib::ustring& text)
{
    Configuration& configuration = core.get_configuration();
    std::vector<Glib::ustring> recent = configuration.get_string_list("recent_searches");
    load_history();
    const Glib::ustring upper = text.uppercase();
    for (const Glib::ustring& known : recent)
    {
        if (known.uppercase() == upper)
        {
            return false;
        }
    }
    (*history->append())[search_columns.column_text] = text;
    recent.push_back(text);
    configuration.set_string_list("recent_searches", recent);
    return true;
}

void EpgEventSearchDialog::search()
{
    const Glib::ustring text = combo_box_entry_search->get_entry()->get_text();
    if (text.empty())
    {
        throw Exception(_("No search text specified"));
    }
    results->clear();
    remember(text);
    if (fill_results(text.uppercase()) == 0)
    {
        Gtk::MessageDialog message(*this, _("No results"), false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, true);
        message.set_title("Quiva");
        message.run();
    }
}

size_t EpgEventSearchDialog::fill_results(const Glib::ustring& text)
{
    const bool search_description = check_button_search_description->get_active();
    ScheduledRecordingManager& recordings = core.get_scheduled_recording_manager();
    size_t found = 0;
    // Each guide answers with copies under its own lock while EPG threads go on.
    for (const Channel& channel : core.get_channel_manager().get_channels())
    {
        for (const EpgEvent& event : channel.epg_events.search(text, search_description))
        {
            Gtk::TreeModel::Row row = *results->append();
            row[results_columns.column_id] = event.epg_event_id;
            row[results_columns.column_title] = strip_controls(event.get_title());
            row[results_columns.column_channel_id] = event.channel_id;
            row[results_columns.column_channel] = strip_controls(channel.name);
            row[results_columns.column_start_time] = event.start_time;
            row[results_columns.column_start_time_text] = event.get_start_time_text();
            row[results_columns.column_duration] = event.get_duration_text();
            row[results_columns.column_event] = event;
            if (recordings.is_scheduled(event))
            {
                row[results_columns.column_image] = record_image;
            }
            found++;
        }
    }
    return found;
}

void EpgEventSearchDialog::on_row_activated(const Gtk::TreeModel::Path& /*path*/, Gtk::TreeViewColumn* /*column*/)
{
    Gtk::TreeModel::iterator selected = tree_view->get_selection()->get_selected();
    if (!selected)
    {
        throw Exception(_("No EPG event selected"));
    }
    const EpgEvent event = (*selected)[results_columns.column_event];
    if (event_dialog != nullptr)
    {
        event_dialog->show_event(event);
    }
    search();
}

bool EpgEventSearchDialog::on_results_button_press(GdkEventButton* button)
{
    if (button->button != 3)
    {
        return false;
    }
    Gtk::TreeModel::Path path;
    Gtk::TreeViewColumn* column = nullptr;
    int cell_x = 0, cell_y = 0;
    if (!tree_view->get_path_at_pos(static_cast<int>(button->x), static_cast<int>(button->y), path, column, cell_x,
                                    cell_y))
    {
        return false;
    }
    const EpgEvent event = (*results->get_iter(path))[results_columns.column_event];
    ScheduledRecordingManager& recordings = core.get_scheduled_recording_manager();
    if (recordings.is_scheduled(event))
    {
        recordings.remove_scheduled_recording(event);
    }
    else
    {
        recordings.add_scheduled_recording(event);
    }
    search();
    return false;
}
