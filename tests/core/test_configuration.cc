#include "core/configuration.h"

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
