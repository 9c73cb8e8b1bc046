/*
 * Keeps the scan dialog's controls in step with the tuner they are meant for. Choosing a tuner
 * stores it in the frontend pointer, which the scan and import code read later, and then adjusts
 * automatic scan, the folder shortcuts and the proposed tuning file to its type. An import goes
 * the other way: the channels file is examined first, and the selection may move to a tuner of the
 * type found in it.
 */
#include "ui/scan_dialog.h"

#include "core/exception.h"
#include "core/i18n.h"
#include "dvb/device_manager.h"
#include "dvb/frontend.h"
#include "managers/channels_conf_import.h"
#include "managers/initial_tuning_directory.h"
#include "managers/scan_defaults.h"
#include "managers/core.h"
#include "ui/combo_box_text.h"

#include <glibmm/miscutils.h>
#include <string>

namespace {

void add_shortcut(Gtk::FileChooser& chooser, const Glib::ustring& folder)
{
    // The file chooser refuses a folder it already lists, which happens when a second tuner of the
    // same type is chosen. The shortcut is a convenience, so a refusal must not stop the choice of
    // a tuner.
    try
    {
        chooser.add_shortcut_folder(folder);
    }
    catch (const Glib::Error& error)
    {
        g_debug("No shortcut to '%s': %s", folder.c_str(), error.what().c_str());
    }
}

// Tuners are told apart by name and system: two cards of one make share
// the name, and the system is what decides which files they take.
Glib::ustring get_tuner_text(const Frontend& frontend)
{
    return Glib::ustring::compose(_("%1 (%2)"), frontend.get_frontend_info().name,
                                  frontend.get_capability_text());
}

}

// The value of each entry is the tuner's place in the device list.
void ScanDialog::fill_tuners()
{
    const std::vector<Frontend*>& frontends = core.get_device_manager().get_frontends();
    for (size_t i = 0; i < frontends.size(); i++)
    {
        combo_box_device->append_text(get_tuner_text(*frontends[i]), std::to_string(i));
    }
    combo_box_device->set_sensitive(frontends.size() > 1);
    if (!frontends.empty())
    {
        combo_box_device->set_active_value("0");
        // Called directly so that the pointer is set even if selecting the entry has not led to
        // on_tuner_changed.
        choose_frontend(*frontends.front());
    }
}

void ScanDialog::on_tuner_changed()
{
    const std::vector<Frontend*>& frontends = core.get_device_manager().get_frontends();
    const size_t index = std::stoul(combo_box_device->get_active_value().raw());
    // The index is the one fill_tuners stored, so "1" is the second device. Skipping the tuner
    // already chosen keeps choose_frontend from resetting the radio buttons and the file.
    if (index < frontends.size() && frontends[index] != frontend)
    {
        choose_frontend(*frontends[index]);
    }
}

void ScanDialog::choose_frontend(Frontend& chosen)
{
    frontend = &chosen;
    const fe_type_t type = frontend->get_frontend_type();
    const bool can_auto_scan = type == FE_OFDM || type == FE_ATSC;
    combo_box_auto_scan_range->set_sensitive(can_auto_scan);
    label_auto_scan->set_sensitive(can_auto_scan);
    radio_button_auto_scan->set_sensitive(can_auto_scan);
    if (can_auto_scan)
    {
        radio_button_auto_scan->set_active(true);
    }
    else if (radio_button_auto_scan->get_active())
    {
        // Automatic scan has just been disabled for this type, so it must not stay selected; any
        // other choice is left alone.
        radio_button_scan->set_active(true);
    }
    const Glib::ustring folder = get_initial_tuning_directory(type);
    if (!folder.empty())
    {
        add_shortcut(*file_chooser_button_scan, folder);
        // Today's scan tables keep the DVBv5 files beside the legacy ones.
        const Glib::ustring::size_type legacy = folder.find("/dvb-legacy/");
        if (legacy != Glib::ustring::npos)
        {
            // Erasing 11 of the 12 characters matched leaves the closing slash:
            // "/x/dvb-legacy/dvb-t" becomes "/x/dvb-t".
            add_shortcut(*file_chooser_button_scan, Glib::ustring(folder).erase(legacy, 11));
        }
    }
    preselect_tuning_file();
}

// The chooser opens on the country's file, or in the folder of the tuner's
// system when the country has none there.
void ScanDialog::preselect_tuning_file()
{
    if (frontend == nullptr)
    {
        return;
    }
    const Glib::ustring folder = get_initial_tuning_directory(frontend->get_frontend_type());
    const Glib::ustring file =
        propose_tuning_file ? find_country_tuning_file(folder, combo_box_auto_scan_range->get_active_value()) : "";
    if (!file.empty())
    {
        g_debug("Proposing the tuning file '%s'", file.c_str());
        file_chooser_button_scan->set_filename(file);
    }
    else if (!folder.empty())
    {
        // A file selected for another tuner must not remain the choice when only a folder is
        // offered.
        file_chooser_button_scan->unselect_all();
        file_chooser_button_scan->set_current_folder(folder);
    }
}

Frontend& ScanDialog::choose_import_frontend(const std::string& file)
{
    fe_type_t type = frontend->get_frontend_type();
    if (!find_channels_conf_type(file, type) || type == frontend->get_frontend_type())
    {
        return *frontend;
    }
    const std::vector<Frontend*>& frontends = core.get_device_manager().get_frontends();
    for (size_t i = 0; i < frontends.size(); i++)
    {
        if (frontends[i]->get_frontend_type() == type)
        {
            g_message("'%s' holds %s channels: importing them for %s", file.c_str(), get_frontend_type_text(type),
                      frontends[i]->get_frontend_info().name);
            // The closing text of import_channels takes the tuner's name from this combo box, so
            // the selection has to follow the tuner returned.
            combo_box_device->set_active_value(std::to_string(i));
            return *frontends[i];
        }
    }
    throw Exception(Glib::ustring::compose(_("'%1' holds %2 channels, but no tuner here receives %2"),
                                           Glib::filename_display_basename(file), get_frontend_type_text(type)));
}
