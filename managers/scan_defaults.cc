/*
 * Works out a scan proposal in steps that feed each other: locale names from the environment, a
 * country from those names, the scan's own code for that country, and a tuning file whose name
 * starts with that code. An empty string stands for "nothing found" and passes through the later
 * steps.
 */
#include "managers/scan_defaults.h"

#include "core/common.h"

#include <algorithm>
#include <glib.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>

Glib::ustring get_locale_country(const std::vector<Glib::ustring>& locale_names)
{
    for (const Glib::ustring& name : locale_names)
    {
        const std::string text = name.raw();
        const std::string::size_type underscore = text.find('_');
        if (underscore == std::string::npos)
        {
            continue;
        }
        const std::string::size_type end = text.find_first_of(".@", underscore);
        // For "de_DE.UTF-8@euro" the underscore is at 2 and the end at 5, so two characters are
        // taken. Without an end, the rest of the name is.
        const std::string territory = text.substr(underscore + 1, end == std::string::npos ? end : end - underscore - 1);
        if (!territory.empty())
        {
            return Glib::ustring(territory).uppercase();
        }
    }
    return Glib::ustring();
}

std::vector<Glib::ustring> get_user_locale_names()
{
    std::vector<Glib::ustring> names;
    const char* language = g_getenv("LANGUAGE");
    if (language != nullptr)
    {
        split_string(names, language, ":", -1);
    }
    // Later variables are added even when an earlier one is set, so a name without a territory can
    // fall back on them.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = g_getenv(variable);
        if (value != nullptr && *value != '\0')
        {
            names.push_back(value);
        }
    }
    return names;
}

Glib::ustring get_scan_range_of_country(const Glib::ustring& country)
{
    return country == "GB" ? Glib::ustring("UK") : country;
}

Glib::ustring find_country_tuning_file(const Glib::ustring& folder, const Glib::ustring& scan_range)
{
    if (scan_range.empty() || !Glib::file_test(folder, Glib::FILE_TEST_IS_DIR))
    {
        return Glib::ustring();
    }
    // The dash belongs to the prefix, so that "de" does not match a longer code.
    const std::string prefix = scan_range.lowercase().raw() + "-";
    std::vector<std::string> files;
    try
    {
        Glib::Dir dir(folder);
        for (const std::string& name : dir)
        {
            if (name.compare(0, prefix.size(), prefix) == 0 &&
                Glib::file_test(Glib::build_filename(folder, name), Glib::FILE_TEST_IS_REGULAR))
            {
                files.push_back(name);
            }
        }
    }
    catch (const Glib::FileError& error)
    {
        g_debug("Cannot list '%s': %s", folder.c_str(), error.what().c_str());
        return Glib::ustring();
    }
    if (files.empty())
    {
        return Glib::ustring();
    }
    // Directory order is not defined; sorting makes the choice repeatable. "uk-Aberdeen" sorts
    // before "uk-All", hence the search for the latter.
    std::sort(files.begin(), files.end());
    const bool has_all = std::find(files.begin(), files.end(), prefix + "All") != files.end();
    return Glib::build_filename(folder, has_all ? prefix + "All" : files.front());
}
