#include "ui/scan_dialog.h"

#include <cstring>

#include "core/exception.h"
#include "ui/gdk_lock.h"
#include "core/i18n.h"
#include "dvb/device_manager.h"
#include "dvb/frontend.h"
#include "managers/scan_defaults.h"
#include "managers/scan_thread.h"
#include "managers/scheduled_recording_streams.h"
#include "ui/combo_box_text.h"
#include "ui/current_error.h"
#include "ui/widgets.h"
#include "managers/core.h"

#include <gdk/gdk.h>
#include <glibmm/miscutils.h>

namespace {

struct ScanRange
{
    const char* value;
    const char* text;
};

const ScanRange scan_ranges[] = {
    {"AU", N_("Australia")},      {"CA", N_("Canada")},      {"CZ", N_("Czech Republic")},
    {"FI", N_("Finland")},        {"DE", N_("Germany")},     {"IT", N_("Italy")},
    {"LT", N_("Lithuania")},      {"NZ", N_("New Zealand")}, {"ES", N_("Spain")},
    {"SI", N_("Slovenia")},       {"UK", N_("United Kingdom")}, {"US", N_("United States")},
};

// The GTK lock released while a nested loop polls, as gtk_dialog_run does,
// so that idle and Dispatcher handlers can take it.
class GdkUnlock
{
public:
    GdkUnlock() { gdk_threads_leave(); }
    ~GdkUnlock() { gdk_threads_enter(); }
    GdkUnlock(const GdkUnlock&) = delete;
    GdkUnlock& operator=(const GdkUnlock&) = delete;
};

}

ScanDialog::ScanDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core)
    : Gtk::Window(cobject), builder(builder), core(core), frontend(nullptr), channel_count(0),
      display_channel_id(0), propose_tuning_file(false), store(Gtk::ListStore::create(columns))
{
    g_debug("ScanDialog constructor");
    find_widgets();
    build_result_list();
    fill_scan_ranges();
    connect_handlers();
    core.get_events().signal_event().connect(sigc::mem_fun(*this, &ScanDialog::on_event));
    // A channels.conf is the user's own file, not a shipped one.
    file_chooser_button_import->set_current_folder(Glib::get_home_dir());
    fill_tuners();
    g_debug("ScanDialog constructed");
}

ScanDialog::~ScanDialog()
{
    stop_scan();
}

void ScanDialog::find_widgets()
{
    notebook = &require_widget<Gtk::Notebook>(builder, "notebook_scan_wizard");
    combo_box_device = &require_derived_widget<ComboBoxText>(builder, "combo_box_scan_device");
    label_message = &require_widget<Gtk::Label>(builder, "label_scan_message");
    radio_button_scan = &require_widget<Gtk::RadioButton>(builder, "radio_button_scan");
    radio_button_import = &require_widget<Gtk::RadioButton>(builder, "radio_button_import");
    radio_button_auto_scan = &require_widget<Gtk::RadioButton>(builder, "radio_button_auto_scan");
    file_chooser_button_scan = &require_widget<Gtk::FileChooserButton>(builder, "file_chooser_button_scan");
    file_chooser_button_import = &require_widget<Gtk::FileChooserButton>(builder, "file_chooser_button_import");
    combo_box_auto_scan_range = &require_derived_widget<ComboBoxText>(builder, "combo_box_auto_scan_range");
    label_auto_scan = &require_widget<Gtk::Label>(builder, "label_auto_scan");
    progress_bar = &require_widget<Gtk::ProgressBar>(builder, "progress_bar_scan");
    tree_view = &require_widget<Gtk::TreeView>(builder, "tree_view_scanned_channels");
    button_next = &require_widget<Gtk::Button>(builder, "button_scan_wizard_next");
    button_cancel = &require_widget<Gtk::Button>(builder, "button_scan_wizard_cancel");
    button_add = &require_widget<Gtk::Button>(builder, "button_scan_wizard_add");
    button_stop = &require_widget<Gtk::Button>(builder, "button_scan_stop");
}

void ScanDialog::build_result_list()
{
    tree_view->set_model(store);
    tree_view->append_column(_("Service Name"), columns.column_name);
    tree_view->append_column(_("Signal Strength"), columns.column_signal_strength);
    tree_view->get_selection()->set_mode(Gtk::SELECTION_MULTIPLE);
    tree_view->set_search_column(columns.column_name);
}

void ScanDialog::fill_scan_ranges()
{
    for (const ScanRange& range : scan_ranges)
    {
        combo_box_auto_scan_range->append_text(_(range.text), range.value);
    }
    combo_box_auto_scan_range->set_active_value("AU");
    const Glib::ustring country = get_scan_range_of_country(get_locale_country(get_user_locale_names()));
    combo_box_auto_scan_range->set_active_value(country);
    propose_tuning_file = !country.empty() && combo_box_auto_scan_range->get_active_value() == country;
}

void ScanDialog::connect_handlers()
{
    button_add->signal_clicked().connect([this]() { hide(); });
    button_next->signal_clicked().connect(sigc::mem_fun(*this, &ScanDialog::on_next));
    button_cancel->signal_clicked().connect(sigc::mem_fun(*this, &ScanDialog::on_cancel));
    button_stop->signal_clicked().connect(sigc::mem_fun(*this, &ScanDialog::on_stop));
    file_chooser_button_scan->signal_file_set().connect([this]() { radio_button_scan->set_active(true); });
    file_chooser_button_import->signal_file_set().connect([this]() { radio_button_import->set_active(true); });
    combo_box_auto_scan_range->signal_changed().connect([this]() {
        if (radio_button_auto_scan->is_sensitive())
        {
            radio_button_auto_scan->set_active(true);
        }
        propose_tuning_file = true;
        preselect_tuning_file();
    });
    combo_box_device->signal_changed().connect(sigc::mem_fun(*this, &ScanDialog::on_tuner_changed));
}

void ScanDialog::run(Gtk::Window& parent)
{
    set_transient_for(parent);
    set_modal(true);
    show();
    loop = Glib::MainLoop::create();
    sigc::connection hidden = signal_hide().connect([this]() { loop->quit(); });
    if (get_visible())
    {
        GdkUnlock unlock;
        loop->run();
    }
    hidden.disconnect();
    loop.reset();
}

void ScanDialog::on_show()
{
    channel_count = 0;
    progress_bar->set_fraction(0);
    progress_bar->set_text("");
    transponders.clear();
    button_stop->hide();
    button_add->hide();
    button_cancel->show();
    button_next->show();
    notebook->set_current_page(0);
    label_message->hide();
    button_next->set_sensitive(frontend != nullptr);
    if (frontend == nullptr)
    {
        show_message(_("There are no DVB devices available"));
    }
    Gtk::Window::on_show();
}

void ScanDialog::on_hide()
{
    stop_scan();
    Gtk::Window::on_hide();
}

// Closing the window is a cancel: nothing found is taken.
bool ScanDialog::on_delete_event(GdkEventAny* /*event*/)
{
    on_cancel();
    return true;
}

void ScanDialog::on_cancel()
{
    stop_scan();
    store->clear();
    hide();
}

void ScanDialog::on_stop()
{
    stop_scan();
    show_finished_buttons();
}

void ScanDialog::show_finished_buttons()
{
    button_stop->hide();
    button_add->show();
    button_cancel->show();
}

void ScanDialog::show_message(const Glib::ustring& message)
{
    label_message->set_text(message);
    label_message->show();
}

// Errors are shown in the wizard, where the user is looking; the main
// window's status line is behind two modal windows.
void ScanDialog::on_next()
{
    try
    {
        stop_scan();
        store->clear();
        label_message->hide();
        if (frontend == nullptr)
        {
            core.get_device_manager().check_frontend();
        }
        if (radio_button_import->get_active())
        {
            import_channels();
        }
        else
        {
            read_transponders();
            start_scan();
        }
    }
    catch (...)
    {
        show_message(get_current_error());
    }
}

ChannelList ScanDialog::get_selected_channels()
{
    ChannelList channels;
    if (frontend == nullptr)
    {
        return channels;
    }
    for (const Gtk::TreeModel::Path& path : tree_view->get_selection()->get_selected_rows())
    {
        Gtk::TreeModel::Row row = *store->get_iter(path);
        Channel channel;
        channel.service_id = row[columns.column_service_id];
        channel.name = row[columns.column_name];
        channel.transponder = row[columns.column_transponder];
        channels.push_back(channel);
    }
    return channels;
}

void ScanDialog::add_row(const Channel& channel, unsigned int signal_strength)
{
    Gtk::TreeModel::Row row = *store->append();
    row[columns.column_service_id] = channel.service_id;
    row[columns.column_name] = channel.name;
    row[columns.column_transponder] = channel.transponder;
    // 65356, not 65535: a full-scale 65535 still reads 100%.
    row[columns.column_signal_strength] = Glib::ustring::compose("%1%%", (signal_strength * 100) / 65356);
    tree_view->get_selection()->select(row);
    channel_count++;
    g_debug("Added channel %d : %s", channel.service_id, channel.name.c_str());
}
