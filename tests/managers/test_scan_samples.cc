#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/exception.h"
#include "dvb/device_manager.h"
#include "managers/channels_conf_import.h"
#include "managers/initial_tuning_file.h"
#include "managers/scanner.h"
#include "tests/managers/scan_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/virtual_adapter.h"

// The sample networks of quiva-sample-mux, read the three ways the scan
// wizard offers: its channels.conf imported, its initial tuning file read,
// and a scan from that file on the virtual adapter playing its streams.
// The three must tell the same story.

namespace {

std::unique_ptr<ScanTestFolder> samples;

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

VirtualAdapter::Files read_streams(const std::string& folder)
{
    VirtualAdapter::Files files;
    DIR* directory = opendir(folder.c_str());
    EXPECT_NE(nullptr, directory) << folder;
    while (dirent* entry = directory != nullptr ? readdir(directory) : nullptr)
    {
        std::string name = entry->d_name;
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".ts") == 0)
        {
            files[name] = read_bytes(folder + "/" + name);
        }
    }
    if (directory != nullptr)
    {
        closedir(directory);
    }
    return files;
}

struct ScannedService
{
    unsigned int frequency;
    unsigned int service_id;
    std::string name;
};

struct Network
{
    const char* name;
    fe_type_t type;
};

void PrintTo(const Network& network, std::ostream* out)
{
    *out << network.name;
}

class ScanSamples : public ::testing::TestWithParam<Network>
{
public:
    static void SetUpTestSuite()
    {
        samples.reset(new ScanTestFolder);
        std::string log;
        int status = run_program({std::string(QUIVA_BINARY_DIR) + "/tools/sample-mux/quiva-sample-mux", "-o",
                                  samples->get_path(), "-s", "2"},
                                 log, {}, 240000);
        if (status != 0)
        {
            ADD_FAILURE() << "quiva-sample-mux failed (" << status << "): " << log;
        }
    }
    static void TearDownTestSuite() { samples.reset(); }

protected:
    std::string get_folder() const { return samples->get_path() + "/" + GetParam().name; }
};

TEST_P(ScanSamples, ImportTuningFileAndScanAgree)
{
    const std::string folder = get_folder();
    std::vector<Channel> channels;
    std::vector<Transponder> transponders;
    try
    {
        import_channels_conf(folder + "/channels.conf", GetParam().type,
                             [&](const Channel& channel) { channels.push_back(channel); });
        read_initial_tuning_file(folder + "/initial-tuning", transponders);
    }
    catch (const Exception& exception)
    {
        FAIL() << exception.what().raw();
    }
    ASSERT_FALSE(channels.empty());
    ASSERT_FALSE(transponders.empty());

    // Each imported channel lies on a transponder of the tuning file, with
    // the same parameters where channels.conf carries them all.
    for (const Channel& channel : channels)
    {
        SCOPED_TRACE(channel.name.raw());
        bool found = false;
        for (const Transponder& transponder : transponders)
        {
            if (channel.transponder == transponder)
            {
                found = true;
                if (GetParam().type != FE_QPSK)
                {
                    EXPECT_EQ(describe(transponder), describe(channel.transponder));
                }
            }
        }
        EXPECT_TRUE(found) << describe(channel.transponder);
    }

    std::ifstream config_file(folder + "/virtual-dvb.conf");
    std::stringstream config;
    config << config_file.rdbuf();
    VirtualAdapter adapter(config.str(), read_streams(folder));
    DeviceManager devices;
    devices.initialise();
    ASSERT_EQ(1u, devices.get_frontends().size());
    Frontend& frontend = *devices.get_frontends()[0];
    ASSERT_EQ(GetParam().type, frontend.get_frontend_type());

    std::vector<ScannedService> scanned;
    Scanner scanner;
    scanner.signal_service.connect([&](const Transponder& transponder, unsigned int service_id,
                                       const Glib::ustring& name, unsigned int, unsigned int signal_strength) {
        EXPECT_GT(signal_strength, 0u);
        scanned.push_back({transponder.frontend_parameters.frequency, service_id, name.raw()});
    });
    scanner.start(frontend, transponders);
    ASSERT_FALSE(scanned.empty());

    // Every scanned service is an imported channel on the same frequency;
    // a DVB scan sees every service, ATSC only the television ones.
    size_t matched = 0;
    for (const ScannedService& service : scanned)
    {
        SCOPED_TRACE(service.name + " " + std::to_string(service.frequency) + " " + std::to_string(service.service_id));
        const Channel* match = nullptr;
        for (const Channel& channel : channels)
        {
            if ((unsigned int)channel.service_id == service.service_id &&
                channel.transponder.frontend_parameters.frequency == service.frequency)
            {
                match = &channel;
            }
        }
        ASSERT_NE(nullptr, match);
        matched++;
        if (GetParam().type == FE_ATSC)
        {
            EXPECT_TRUE(g_regex_match_simple("^[0-9]+-[0-9]+ .+$", service.name.c_str(), GRegexCompileFlags(0),
                                             GRegexMatchFlags(0)));
        }
        else if (service.name.compare(0, 16, "Unknown Service ") != 0)
        {
            EXPECT_EQ(match->name.raw(), service.name);
        }
    }
    if (GetParam().type != FE_ATSC)
    {
        EXPECT_EQ(channels.size(), matched);
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, ScanSamples,
                         ::testing::Values(Network{"dvb-t", FE_OFDM}, Network{"dvb-c", FE_QAM},
                                           Network{"dvb-s", FE_QPSK}, Network{"atsc", FE_ATSC}),
                         [](const ::testing::TestParamInfo<Network>& info) {
                             std::string name = info.param.name;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

}
