#include "core/exception.h"
#include "dvb/device_manager.h"
#include "tests/support/log_capture.h"
#include "tests/dvb/plain_dvb_tree.h"
#include "tests/support/virtual_adapter.h"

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
        LogCapture log;
        DeviceManager manager;
        manager.initialise(c.devices);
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

// Real discovery on the virtual adapter: the four delivery systems in order,
// unsupported and unopenable frontends skipped, nothing after a gap.
TEST(DeviceManager, DiscoversUsableTunersOfTheVirtualAdapter)
{
    VirtualAdapter virtual_adapter(R"(
[adapter0]
type=DVB-T
name=Tuner T
[adapter1]
type=unsupported
[adapter2]
type=DVB-C
name=Tuner C
[adapter3]
type=broken
[adapter4]
type=DVB-S
name=Tuner S
[adapter5]
type=ATSC
name=Tuner A
[adapter7]
type=DVB-T
name=Beyond the gap
)");
    const std::string root = virtual_adapter.get_root();
    LogCapture log;
    DeviceManager manager;
    manager.initialise();
    manager.check_frontend();

    struct Expected
    {
        int adapter;
        fe_type_t type;
        std::string line;
    };
    const Expected expected[] = {
        {0, FE_OFDM, "Device: 'Tuner T' (DVB-T) at \"" + root + "/adapter0/frontend0\""},
        {2, FE_QAM, "Device: 'Tuner C' (DVB-C) at \"" + root + "/adapter2/frontend0\""},
        {4, FE_QPSK, "Device: 'Tuner S' (DVB-S) at \"" + root + "/adapter4/frontend0\""},
        {5, FE_ATSC, "Device: 'Tuner A' (ATSC) at \"" + root + "/adapter5/frontend0\""},
    };
    const std::vector<Frontend*>& frontends = manager.get_frontends();
    ASSERT_EQ(4u, frontends.size());
    for (size_t i = 0; i < frontends.size(); i++)
    {
        const Expected& e = expected[i];
        EXPECT_EQ(e.adapter, frontends[i]->get_adapter().get_index());
        EXPECT_EQ(root + "/adapter" + std::to_string(e.adapter), frontends[i]->get_adapter().get_path());
        EXPECT_EQ(0, frontends[i]->get_index());
        EXPECT_EQ(e.type, frontends[i]->get_frontend_type());
        EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, e.line)) << e.line;
    }
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_DEBUG, "Frontend not supported"));
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_DEBUG, "Failed to load '" + root + "/adapter3/frontend0'"));
    EXPECT_TRUE(log.starting_with(G_LOG_LEVEL_DEBUG, "Opening frontend device: " + root + "/adapter7").empty());
}

TEST(DeviceManager, DevicesOptionSelectsAdaptersOfTheVirtualAdapter)
{
    VirtualAdapter virtual_adapter(VirtualAdapterConfig().add_adapter("DVB-T").add_adapter("DVB-C"));
    DeviceManager manager;
    manager.initialise(virtual_adapter.get_device(1, "frontend0"));
    ASSERT_EQ(1u, manager.get_frontends().size());
    EXPECT_EQ(1, manager.get_frontends()[0]->get_adapter().get_index());
    EXPECT_EQ(FE_QAM, manager.get_frontends()[0]->get_frontend_type());
}
