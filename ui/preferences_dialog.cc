#include "ui/preferences_dialog.h"

#include "core/configuration.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "streaming/recording_file_name.h"
#include "ui/combo_box_entry_text.h"
#include "ui/combo_box_text.h"
#include "ui/widgets.h"
#include "managers/core.h"

#include <algorithm>
#include <iterator>

namespace {

template <class Widget>
Widget* find(const Glib::RefPtr<Gtk::Builder>& builder, const char* prefix, const char* key)
{
    return &require_widget<Widget>(builder, Glib::ustring(prefix) + key);
}

void fill(ComboBoxEntryText& combo, const char* const* texts)
{
    combo.clear_items();
    for (; *texts != nullptr; texts++)
    {
        combo.append_text(*texts);
    }
}

}

// Offered when the player cannot say what its libxine has: libxine's
// output ids.
const char* const PreferencesDialog::video_drivers[] = {"DirectFB", "dxr3", "fb",   "none", "opengl",
                                                        "sdl",      "SyncFB", "vdpau", "XDirectFB", "xshm",
                                                        "xv",       "xvmc", "xxmc", nullptr};
const char* const PreferencesDialog::audio_drivers[] = {"null", "pulseaudio", "alsa", "oss",
                                                        "esd",  "file",       "none", nullptr};
const char* const PreferencesDialog::text_encodings[] = {"auto", "iso6937", nullptr};
const char* const PreferencesDialog::deinterlace_types[] = {"none", "standard", "tvtime", nullptr};

PreferencesDialog::PreferencesDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core)
    : Gtk::Dialog(cobject), builder(builder), core(core)
{
    file_chooser_button_recording_directory =
        &require_widget<Gtk::FileChooserButton>(builder, "file_chooser_button_recording_directory");
    for (const char* key : {"record_extra_before", "record_extra_after", "epg_span_hours", "epg_page_size",
                            "live_buffer_minutes", "live_buffer_megabytes"})
    {
        spins.push_back({key, find<Gtk::SpinButton>(builder, "spin_button_", key)});
    }
    combo_box_entry_video_driver = &require_derived_widget<ComboBoxEntryText>(builder, "combo_box_entry_video_driver");
    combo_box_entry_audio_driver = &require_derived_widget<ComboBoxEntryText>(builder, "combo_box_entry_audio_driver");
    combo_box_deinterlace_type = &require_derived_widget<ComboBoxText>(builder, "combo_box_deinterlace_type");
    combo_box_entry_text_encoding =
        &require_derived_widget<ComboBoxEntryText>(builder, "combo_box_entry_text_encoding");
    entries = {{"video_driver", combo_box_entry_video_driver},
               {"audio_driver", combo_box_entry_audio_driver},
               {"text_encoding", combo_box_entry_text_encoding}};
    for (const char* key : {"keep_above", "show_epg_header", "show_epg_time", "show_epg_tooltips",
                            "display_status_icon", "show_channel_number", "remove_colon"})
    {
        checks.push_back({key, find<Gtk::CheckButton>(builder, "check_button_", key)});
    }
}

// Asked once: the player's libxine does not change while quiva runs.
const PlayerDrivers& PreferencesDialog::get_drivers()
{
    if (!drivers)
    {
        try
        {
            drivers.reset(new PlayerDrivers(list_player_drivers()));
        }
        catch (const Glib::Exception& exception)
        {
            g_message("%s", exception.what().c_str());
            drivers.reset(new PlayerDrivers{{video_drivers, std::end(video_drivers) - 1},
                                            {audio_drivers, std::end(audio_drivers) - 1}});
        }
    }
    return *drivers;
}

Glib::ustring PreferencesDialog::get_automatic_text()
{
    return _("automatic");
}

// In alphabetical order: libxine's own order is that of its probing, which
// is neither stable for drivers of one priority nor easy to read.
void PreferencesDialog::fill_drivers(ComboBoxEntryText& combo, std::vector<std::string> ids)
{
    std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        return Glib::ustring(a).casefold() < Glib::ustring(b).casefold();
    });
    combo.clear_items();
    combo.append_text(get_automatic_text());
    for (const std::string& id : ids)
    {
        combo.append_text(id);
    }
}

void PreferencesDialog::fill_lists()
{
    fill_drivers(*combo_box_entry_video_driver, get_drivers().video);
    fill_drivers(*combo_box_entry_audio_driver, get_drivers().audio);
    fill(*combo_box_entry_text_encoding, text_encodings);
    combo_box_deinterlace_type->clear_items();
    for (const char* const* text = deinterlace_types; *text != nullptr; text++)
    {
        combo_box_deinterlace_type->append_text(*text);
    }
}

void PreferencesDialog::load()
{
    Configuration& configuration = core.get_configuration();
    // Unset shows the folder recordings go to then, not the one chosen last time.
    file_chooser_button_recording_directory->unselect_all();
    file_chooser_button_recording_directory->set_filename(get_recording_directory(configuration));
    for (const Spin& spin : spins)
    {
        spin.widget->set_value(configuration.get_int(spin.key));
    }
    for (const Entry& entry : entries)
    {
        const Glib::ustring text = configuration.get_string(entry.key);
        // Unset or "auto", a driver is the player's choice.
        const bool automatic = entry.widget != combo_box_entry_text_encoding && (text.empty() || text == "auto");
        entry.widget->get_entry()->set_text(automatic ? get_automatic_text() : text);
    }
    // None of the three texts (unset among them) leaves no row chosen.
    combo_box_deinterlace_type->set_active(-1);
    combo_box_deinterlace_type->set_active_text(configuration.get_string("deinterlace_type"));
    for (const Check& check : checks)
    {
        check.widget->set_active(configuration.get_boolean(check.key));
    }
}

void PreferencesDialog::save()
{
    Configuration& configuration = core.get_configuration();
    std::string directory = file_chooser_button_recording_directory->get_filename();
    // The default left as it was stays unset, so that it follows the user's
    // videos folder wherever that moves.
    if (configuration.get_string("recording_directory").empty() && directory == get_default_recording_directory())
    {
        directory.clear();
    }
    std::vector<int> values;
    for (const Spin& spin : spins)
    {
        values.push_back(static_cast<int>(spin.widget->get_value()));
    }
    std::vector<Glib::ustring> texts;
    for (const Entry& entry : entries)
    {
        const Glib::ustring text = entry.widget->get_entry()->get_text();
        const bool automatic = entry.widget != combo_box_entry_text_encoding && text == get_automatic_text();
        texts.push_back(automatic ? Glib::ustring() : text);
    }
    const bool deinterlacer_chosen = combo_box_deinterlace_type->get_active_row_number() >= 0;
    const Glib::ustring deinterlacer = deinterlacer_chosen ? combo_box_deinterlace_type->get_active_text()
                                                           : configuration.get_string("deinterlace_type");

    configuration.set_string("recording_directory", directory);
    for (size_t i = 0; i < spins.size(); i++)
    {
        configuration.set_int(spins[i].key, values[i]);
    }
    configuration.set_string("video_driver", texts[0]);
    configuration.set_string("audio_driver", texts[1]);
    configuration.set_string("deinterlace_type", deinterlacer);
    configuration.set_string("text_encoding", texts[2]);
    for (const Check& check : checks)
    {
        configuration.set_boolean(check.key, check.widget->get_active());
    }
}

int PreferencesDialog::run()
{
    fill_lists();
    load();
    const int response = Gtk::Dialog::run();
    if (response == Gtk::RESPONSE_OK)
    {
        save();
        core.get_events().post(EventKind::STATE_CHANGED);
    }
    return response;
}
