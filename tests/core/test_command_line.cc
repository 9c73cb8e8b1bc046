#include "core/command_line.h"
#include "core/options.h"

#include <glibmm/error.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class CommandLine : public ::testing::Test
{
protected:
    // Parses the arguments; returns what is left of them.
    std::vector<std::string> parse(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "quiva");
        std::vector<char*> pointers;
        for (std::string& argument : arguments)
        {
            pointers.push_back(&argument[0]);
        }
        pointers.push_back(nullptr);
        int argc = static_cast<int>(arguments.size());
        char** argv = pointers.data();
        parse_command_line(argc, argv, values);
        return std::vector<std::string>(argv + 1, argv + argc);
    }

    Options values;
};

}

TEST_F(CommandLine, DefaultsWithoutOptions)
{
    parse({});
    EXPECT_FALSE(values.verbose_logging);
    EXPECT_EQ(5, values.read_timeout);
    EXPECT_EQ("", values.devices);
}

TEST_F(CommandLine, EveryOptionSetsItsValue)
{
    parse({"-v", "--safe-mode", "-m", "--disable-epg-thread", "--disable-epg", "--no-screensaver-inhibit",
           "--devices=/dev/dvb/adapter0/frontend1", "--read-timeout=0"});
    EXPECT_TRUE(values.verbose_logging);
    EXPECT_TRUE(values.safe_mode);
    EXPECT_TRUE(values.minimised_mode);
    EXPECT_TRUE(values.disable_epg_thread);
    EXPECT_TRUE(values.disable_epg);
    EXPECT_TRUE(values.no_screensaver_inhibit);
    EXPECT_EQ("/dev/dvb/adapter0/frontend1", values.devices);
    EXPECT_EQ(0, values.read_timeout); // kept as given, no lower bound
}

TEST_F(CommandLine, BadOptionsRaiseGlibErrors)
{
    EXPECT_THROW(parse({"--bogus"}), Glib::Error);
    EXPECT_THROW(parse({"--read-timeout=soon"}), Glib::Error);
}
