#ifndef QUIVA_TESTS_UI_WIZARD_DRIVER_H
#define QUIVA_TESTS_UI_WIZARD_DRIVER_H

#include <gtkmm/builder.h>
#include <string>
#include <vector>

// What a person does with and sees in the scan wizard, by widget name.

// One row of the result list as shown.
struct ResultRow
{
    unsigned int service_id;
    std::string name;
    unsigned int frequency;
    std::string signal_strength;
};

// Picks the file in the chooser and the radio button beside it, as the
// chooser's "file set" does for a person; false when the chooser never
// took it.
bool choose_file(const Glib::RefPtr<Gtk::Builder>& builder, const char* chooser, const std::string& path);
// Picks the country plan.
void choose_country(const Glib::RefPtr<Gtk::Builder>& builder, const std::string& value);
std::vector<ResultRow> read_results(const Glib::RefPtr<Gtk::Builder>& builder);
std::string get_progress_text(const Glib::RefPtr<Gtk::Builder>& builder);
std::string get_label_text(const Glib::RefPtr<Gtk::Builder>& builder, const char* name);

#endif
