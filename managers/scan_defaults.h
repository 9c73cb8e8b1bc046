#ifndef QUIVA_MANAGERS_SCAN_DEFAULTS_H
#define QUIVA_MANAGERS_SCAN_DEFAULTS_H

#include <glibmm/ustring.h>
#include <vector>

// What the scan wizard proposes before the user has chosen: the country of
// the user's locale and that country's initial tuning file.

// The territory of the first locale name that has one ("de_DE.UTF-8@euro"
// gives "DE"), upper case; empty when none has (C, POSIX, "de").
Glib::ustring get_locale_country(const std::vector<Glib::ustring>& locale_names);

// The locale names in the order gettext and GLib consult them: the entries
// of LANGUAGE, then LC_ALL, LC_MESSAGES and LANG, each only when set.
std::vector<Glib::ustring> get_user_locale_names();

// The automatic scan's value for an ISO 3166 country code: the frequency
// plans call the United Kingdom "UK", not "GB".
Glib::ustring get_scan_range_of_country(const Glib::ustring& country);

// The country's file in a folder of initial tuning files, which the scan
// tables name "<country>-<region>" in lower case ("de-Berlin", "uk-Oxford"):
// "<country>-All" where there is one, else the first in byte order. Empty
// for an empty country or when the folder holds none of its files.
Glib::ustring find_country_tuning_file(const Glib::ustring& folder, const Glib::ustring& scan_range);

#endif
