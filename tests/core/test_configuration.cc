#include "core/configuration.h"

#include <gconf/gconf-client.h>
#include <gtest/gtest.h>

// Runs against the real GConf daemon on the private session bus that the
// test runner provides, with a throw-away HOME.

TEST(Configuration, UnsetKeysReadAsTheirUnsetValues)
{
    Configuration configuration;
    EXPECT_EQ("", configuration.get_string("test_never_written_string"));
    EXPECT_EQ(0, configuration.get_int("test_never_written_int"));
    EXPECT_FALSE(configuration.get_boolean("test_never_written_boolean"));
    EXPECT_TRUE(configuration.get_string_list("test_never_written_list").empty());
}

TEST(Configuration, EachTypeRoundTrips)
{
    Configuration configuration;
    configuration.set_string("test_recording_directory", "/srv/tv/Récordings");
    configuration.set_int("test_record_extra_before", -7);
    configuration.set_boolean("test_keep_above", true);
    EXPECT_EQ("/srv/tv/Récordings", configuration.get_string("test_recording_directory"));
    EXPECT_EQ(-7, configuration.get_int("test_record_extra_before"));
    EXPECT_TRUE(configuration.get_boolean("test_keep_above"));
    configuration.set_boolean("test_keep_above", false);
    EXPECT_FALSE(configuration.get_boolean("test_keep_above"));
}

TEST(Configuration, StringListsKeepTheirOrder)
{
    Configuration configuration;
    const std::vector<Glib::ustring> titles = {"Zebra", "alpha", "Mitte", "alpha"};
    configuration.set_string_list("test_auto_record", titles);
    EXPECT_EQ(titles, configuration.get_string_list("test_auto_record"));
    configuration.set_string_list("test_auto_record", {});
    EXPECT_TRUE(configuration.get_string_list("test_auto_record").empty());
}

TEST(Configuration, StartUpDefaultsReplaceZeroOnly)
{
    Configuration configuration;
    configuration.set_int("epg_span_hours", 0);
    configuration.set_int("epg_page_size", 5);
    configuration.initialise();
    EXPECT_EQ(3, configuration.get_int("epg_span_hours"));
    EXPECT_EQ(5, configuration.get_int("epg_page_size"));
    configuration.set_int("epg_page_size", 0);
    configuration.initialise();
    EXPECT_EQ(20, configuration.get_int("epg_page_size"));
}

TEST(Configuration, IntegersAreKeptInsideTheRangesThePreferencesOffer)
{
    struct Case
    {
        const char* key;
        int stored;
        int read;
    };
    const Case cases[] = {
        { "epg_span_hours", 1093, 24 }, { "epg_span_hours", -3, 1 },      { "epg_span_hours", 24, 24 },
        { "epg_page_size", 100000, 100 }, { "epg_page_size", 1, 1 },      { "record_extra_before", -10, 0 },
        { "record_extra_before", 121, 120 }, { "record_extra_after", 2147483647, 120 },
        { "record_extra_after", 45, 45 }, { "last_channel", 123456, 123456 },
    };
    Configuration configuration;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        configuration.set_int(c.key, c.stored);
        EXPECT_EQ(c.read, configuration.get_int(c.key));
    }
    // An unset span still becomes the default, not the lowest value.
    configuration.set_int("epg_span_hours", 0);
    configuration.initialise();
    EXPECT_EQ(3, configuration.get_int("epg_span_hours"));
}

// The guide's header, times and channel numbers are on unless the user
// turned them off; a stored "off" stays off.
TEST(Configuration, GuideLookDefaultsOnlyWhereNothingIsStored)
{
    Configuration configuration;
    GConfClient* client = gconf_client_get_default();
    for (const char* key : {"show_epg_header", "show_epg_time", "show_channel_number"})
    {
        SCOPED_TRACE(key);
        const std::string path = std::string("/apps/quiva/") + key;
        ASSERT_TRUE(gconf_client_unset(client, path.c_str(), nullptr));
        configuration.initialise();
        EXPECT_TRUE(configuration.get_boolean(key));
        configuration.set_boolean(key, false);
        configuration.initialise();
        EXPECT_FALSE(configuration.get_boolean(key));
    }
    g_object_unref(client);
}
