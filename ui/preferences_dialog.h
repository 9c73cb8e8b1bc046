#ifndef QUIVA_UI_PREFERENCES_DIALOG_H
#define QUIVA_UI_PREFERENCES_DIALOG_H

#include "playback/player_drivers.h"

#include <gtkmm/builder.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechooserbutton.h>
#include <gtkmm/spinbutton.h>
#include <memory>
#include <vector>

class Core;

class ComboBoxEntryText;
class ComboBoxText;

// Every user setting of the configuration store, read afresh each time the
// dialog opens and written back on OK, then STATE_CHANGED so that the guide
// and the status icon follow at once. Obtained from the UI file as the
// derived widget "dialog_preferences"; GTK main thread only.
class PreferencesDialog : public Gtk::Dialog
{
public:
    PreferencesDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core);

    // Refills the lists, loads, runs modally and saves on OK; returns the
    // response. The caller hides the dialog.
    int run();

    // The driver lists when the player cannot give its own; the lists shown
    // start with "automatic", stored as an empty driver.
    static const char* const video_drivers[];
    static const char* const audio_drivers[];
    static const char* const text_encodings[];
    static const char* const deinterlace_types[];

private:
    struct Spin
    {
        const char* key;
        Gtk::SpinButton* widget;
    };
    struct Entry
    {
        const char* key;
        ComboBoxEntryText* widget;
    };
    struct Check
    {
        const char* key;
        Gtk::CheckButton* widget;
    };

    const PlayerDrivers& get_drivers();
    static Glib::ustring get_automatic_text();
    static void fill_drivers(ComboBoxEntryText& combo, std::vector<std::string> ids);
    void fill_lists();
    void load();
    // Reads every widget before writing any key, so that a write never
    // stops half way; no deinterlacer chosen keeps the stored one.
    void save();

    Glib::RefPtr<Gtk::Builder> builder;
    Core& core;
    Gtk::FileChooserButton* file_chooser_button_recording_directory;
    ComboBoxEntryText* combo_box_entry_video_driver;
    ComboBoxEntryText* combo_box_entry_audio_driver;
    ComboBoxEntryText* combo_box_entry_text_encoding;
    ComboBoxText* combo_box_deinterlace_type;
    std::vector<Spin> spins;
    std::vector<Entry> entries;
    std::vector<Check> checks;
    std::unique_ptr<PlayerDrivers> drivers;
};

#endif
