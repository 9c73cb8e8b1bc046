#include "core/exception.h"
#include "dvb/device_manager.h"
#include "tests/dvb/log_capture.h"
#include "tests/dvb/plain_dvb_tree.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> opened_paths(const LogCapture& log)
{
    const std::string prefix = "Opening frontend device: ";
    std::vector<std::string> paths;
    for (const std::string& line : log.starting_with(G_LOG_LEVEL_DEBUG, prefix))
    {
        paths.push_back(line.substr(prefix.size()));
    }
    return paths;
}

}

TEST(DeviceManager, WithoutAdapterZeroNoDevicesAreAvailable)
{
    PlainDvbTree tree;
    tree.add_file("adapter1/frontend0");
    DeviceManager manager;
    manager.initialise();
    EXPECT_TRUE(manager.get_frontends().empty());
    try
    {
        manager.check_frontend();
        FAIL() << "check_frontend accepted an empty list";
    }
    catch (const Exception& exception)
    {
        EXPECT_EQ("There are no DVB devices available", exception.what());
    }
}

// Which frontends discovery opens: numbering stops at the first gap and
// --devices is matched as a substring of the frontend path.
TEST(DeviceManager, OpensOnlySelectedFrontendsUpToTheFirstGap)
{
    PlainDvbTree tree;
    tree.add_file("adapter0/frontend0");
    tree.add_file("adapter0/frontend1");
    tree.add_file("adapter0/frontend3");
    tree.add_file("adapter2/frontend0");
    const std::string a0 = tree.get_root() + "/adapter0";
    struct Case
    {
        std::string devices;
        std::vector<std::string> opened;
    };
    const Case cases[] = {
        {"", {a0 + "/frontend0", a0 + "/frontend1"}},
        {a0 + "/frontend1", {a0 + "/frontend1"}},
        {a0 + "/frontend10", {a0 + "/frontend1"}},
        {a0 + "/frontend0," + a0 + "/frontend1", {a0 + "/frontend0", a0 + "/frontend1"}},
        {tree.get_root() + "/adapter2/frontend0", {}},
        {a0 + "/frontend3", {}},
    };
    for (const Case& c : cases)
    {
        ScopedDevicesOption devices(c.devices);
        LogCapture log;
        DeviceManager manager;
        manager.initialise();
        EXPECT_EQ(c.opened, opened_paths(log)) << "--devices " << c.devices;
        // Plain files answer no FE_GET_INFO, so each opened one is skipped.
        for (const std::string& path : c.opened)
        {
            EXPECT_TRUE(log.contains(G_LOG_LEVEL_DEBUG, "Failed to load '" + path + "'")) << path;
        }
        EXPECT_TRUE(manager.get_frontends().empty());
        EXPECT_TRUE(log.contains(G_LOG_LEVEL_DEBUG, "Scanning DVB devices ..."));
    }
}
