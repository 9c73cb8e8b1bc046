/*
 * Checks how the starting point of a scan is derived from the user's locale. Environment variables
 * give a list of locale names, the names give a country, the country gives the prefix of a tuning
 * file name, and a folder is searched for that file. The tests take these steps one by one, and an
 * empty string is the answer when a step finds nothing.
 */
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include "managers/scan_defaults.h"
#include "tests/managers/scan_fixtures.h"

namespace {

TEST(ScanDefaults, TheCountryIsTheFirstTerritoryOfTheLocaleNames)
{
    struct Case
    {
        std::vector<Glib::ustring> names;
        const char* country;
    };
    const Case cases[] = {
        {{"de_DE.UTF-8"}, "DE"},
        {{"de_AT@euro"}, "AT"},
        {{"en_gb"}, "GB"},
        {{"sr_RS.UTF-8@latin"}, "RS"},
        // LANGUAGE often names a language only; the next name says where.
        {{"de", "de_CH.UTF-8"}, "CH"},
        {{"C.UTF-8", "POSIX", "fr"}, ""},
        {{"de_"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.names.empty() ? "no names" : c.names.front().raw());
        EXPECT_EQ(c.country, get_locale_country(c.names).raw());
    }
    // The tuning files of Great Britain begin with "uk", so its code is translated before the
    // search; DE needs no translation.
    EXPECT_EQ("UK", get_scan_range_of_country("GB").raw());
    EXPECT_EQ("DE", get_scan_range_of_country("DE").raw());
}

TEST(ScanDefaults, TheUsersLocaleNamesFollowTheOrderGettextReadsThem)
{
    g_setenv("LANGUAGE", "de:en", TRUE);
    // An empty LC_ALL counts as unset: it adds no name and does not hide LC_MESSAGES.
    g_setenv("LC_ALL", "", TRUE);
    g_setenv("LC_MESSAGES", "fr_FR.UTF-8", TRUE);
    g_setenv("LANG", "en_US.UTF-8", TRUE);
    const std::vector<Glib::ustring> expected = {"de", "en", "fr_FR.UTF-8", "en_US.UTF-8"};
    EXPECT_EQ(expected, get_user_locale_names());
    // "de" and "en" have no territory, so the third name decides.
    EXPECT_EQ("FR", get_locale_country(get_user_locale_names()).raw());
}

TEST(ScanDefaults, TheCountrysTuningFileIsItsAllFileOrItsFirst)
{
    ScanTestFolder folder;
    for (const char* name : {"de-Berlin", "de-All", "de-Bayern", "dk-All", "uk-Oxford", "uk-Aberdare", "us-X"})
    {
        folder.write(name, "T 578000000 8MHz 2/3 AUTO QAM64 8k 1/4 NONE\n");
    }
    // A folder is no tuning file, though it sorts first.
    ASSERT_EQ(0, g_mkdir((folder.get_path() + "/uk-Aa").c_str(), 0700));
    struct Case
    {
        const char* country;
        const char* file;
    };
    // "D" must not match "de-All": the whole part before the hyphen counts. Aberdare wins over
    // Oxford by name, though it is written later.
    const Case cases[] = {
        {"DE", "de-All"}, {"UK", "uk-Aberdare"}, {"US", "us-X"}, {"FI", ""}, {"", ""}, {"D", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.country);
        const std::string expected = *c.file == '\0' ? "" : folder.get_path() + "/" + c.file;
        EXPECT_EQ(expected, find_country_tuning_file(folder.get_path(), c.country).raw());
    }
    EXPECT_EQ("", find_country_tuning_file(folder.get_path() + "/missing", "DE").raw());
}

}
