#include <gtest/gtest.h>
#include <stdexcept>

#include <memory>
#include <unistd.h>

#include "dvb/device_manager.h"
#include "managers/initial_tuning_file.h"
#include "managers/scan_thread.h"
#include "managers/scanner.h"
#include "tests/managers/scan_fixtures.h"
#include "tests/managers/scan_streams.h"
#include "tests/support/virtual_adapter.h"

namespace {

// What the scanner's three signals delivered, one text per service:
// "frequency service-id name polarisation signal-strength".
struct ScanResult
{
    std::vector<std::string> services;
    std::vector<std::pair<unsigned int, unsigned int>> progress;
    int completes = 0;
    // Set when the work list runs away; a scan run here stops on it.
    bool runaway = false;

    Scanner::StopRequest stop_request()
    {
        return [this] { return runaway; };
    }

    void connect(Scanner& scanner)
    {
        scanner.signal_service.connect([this](const Transponder& transponder, unsigned int service_id,
                                              const Glib::ustring& name, unsigned int polarisation,
                                              unsigned int signal_strength) {
            services.push_back(std::to_string(transponder.frontend_parameters.frequency) + " " + std::to_string(service_id) + " " +
                               name.raw() + " " + std::to_string(polarisation) + " " +
                               std::to_string(signal_strength));
        });
        // A work list that keeps growing would never end; stop it so that
        // the expectations report the fault instead of a hang.
        scanner.signal_progress.connect([this](unsigned int step, unsigned int total) {
            progress.emplace_back(step, total);
            runaway = runaway || total > 20;
        });
        scanner.signal_complete.connect([this]() { completes++; });
    }
};

typedef std::vector<std::pair<unsigned int, unsigned int>> Progress;

Transponder make_terrestrial(unsigned int frequency)
{
    Transponder transponder;
    transponder.frontend_type = FE_OFDM;
    transponder.frontend_parameters.frequency = frequency;
    transponder.frontend_parameters.inversion = INVERSION_AUTO;
    transponder.frontend_parameters.u.ofdm.bandwidth = BANDWIDTH_8_MHZ;
    transponder.frontend_parameters.u.ofdm.code_rate_HP = FEC_AUTO;
    transponder.frontend_parameters.u.ofdm.code_rate_LP = FEC_AUTO;
    transponder.frontend_parameters.u.ofdm.constellation = QAM_AUTO;
    transponder.frontend_parameters.u.ofdm.transmission_mode = TRANSMISSION_MODE_AUTO;
    transponder.frontend_parameters.u.ofdm.guard_interval = GUARD_INTERVAL_AUTO;
    transponder.frontend_parameters.u.ofdm.hierarchy_information = HIERARCHY_AUTO;
    return transponder;
}

// A DVB-T network of five transponders, each announcing all five in its
// NIT; 522 MHz is announced but cannot be received.
class TerrestrialNetwork
{
public:
    TerrestrialNetwork()
    {
        const unsigned int frequencies[] = {506000000, 514000000, 522000000, 530000000, 538000000};
        std::vector<Bytes> descriptors;
        for (unsigned int frequency : frequencies)
        {
            descriptors.push_back(make_terrestrial_descriptor(frequency));
        }
        const Bytes nit = make_nit(descriptors);
        struct Multiplex
        {
            unsigned int frequency;
            const char* strength;
            std::vector<SdtService> services;
        };
        const Multiplex multiplexes[] = {
            {506000000, "52000", {{4164, ""}, {4228, "BBC TWO"}}},
            {514000000, "30000", {{8261, "ITV1"}}},
            {530000000, "40000", {{12290, "Radio 4"}}},
            {538000000, "65535", {{16384, "Teletext"}}},
        };
        VirtualAdapterConfig config;
        config.add_adapter("DVB-T");
        VirtualAdapter::Files files;
        for (const Multiplex& multiplex : multiplexes)
        {
            std::string file = std::to_string(multiplex.frequency) + ".ts";
            config.add_transponder(file, "0", multiplex.frequency, file,
                                   {{"signal_strength", multiplex.strength}, {"bit_rate", "2000000"}});
            files[file] = make_stream({{0x11, make_sdt(multiplex.frequency / 1000000, multiplex.services)},
                                       {0x10, nit}});
        }
        adapter.reset(new VirtualAdapter(config, files));
        devices.initialise();
    }

    Frontend& get_frontend() { return *devices.get_frontends().at(0); }

    const std::vector<std::string> all_services = {
        "506000000 4164 Unknown Service 506000-4164 0 52000",
        "506000000 4228 BBC TWO 0 52000",
        "514000000 8261 ITV1 0 30000",
        "530000000 12290 Radio 4 0 40000",
        "538000000 16384 Teletext 0 65535",
    };

private:
    std::unique_ptr<VirtualAdapter> adapter;
    DeviceManager devices;
};

TEST(Scanner, TerrestrialNetworkFromOneTransponder)
{
    TerrestrialNetwork network;
    LogCapture log;
    Scanner scanner;
    ScanResult result;
    result.connect(scanner);
    scanner.start(network.get_frontend(), {make_terrestrial(506000000)}, result.stop_request());

    EXPECT_EQ(network.all_services, result.services);
    EXPECT_EQ((Progress{{0, 1}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}), result.progress);
    EXPECT_EQ(1, result.completes);

    // Every transponder that locks reads the same NIT; only the first adds.
    EXPECT_EQ(4, log.count("Got 5 transponders from NIT"));
    EXPECT_EQ(4, log.count("1: Skipping 506000000 Hz"));
    EXPECT_EQ(4, log.count_containing(": Adding "));
    EXPECT_EQ(1, log.count("2: Adding 514000000 Hz"));
    EXPECT_EQ(1, log.count("3: Adding 522000000 Hz"));
    EXPECT_EQ(1, log.count("5: Adding 538000000 Hz"));
    EXPECT_EQ(1, log.count_containing("Failed to tune to transponder"));
    EXPECT_EQ(1, log.count("Failed to tune to transponder at 522000000 Hz"));
    EXPECT_EQ(5, log.count_containing("Tuning to transponder at "));
    EXPECT_EQ(1, log.count("Scanner loop exited"));
    EXPECT_EQ(1, log.count("Scanner finished"));
}

// A table that fails costs only what it did not give: the services of the
// SDT are reported when the NIT after it breaks, and the NIT's entries before
// the break are still visited.
TEST(Scanner, ServicesAreReportedWhenTheNitFails)
{
    const Bytes broken_nit = make_nit({make_terrestrial_descriptor(514000000), {0x5A, 0x20, 0x01}});
    VirtualAdapterConfig config;
    config.add_adapter("DVB-T");
    config.add_transponder("506.ts", "0", 506000000, "506.ts", {{"signal_strength", "52000"}, {"bit_rate", "2000000"}});
    VirtualAdapter adapter(config, {{"506.ts", make_stream({{0x11, make_sdt(506, {{4228, "BBC TWO"}, {4351, "CBBC"}})},
                                                           {0x10, broken_nit}})}});
    DeviceManager devices;
    devices.initialise();
    LogCapture log;
    Scanner scanner;
    ScanResult result;
    result.connect(scanner);
    scanner.start(*devices.get_frontends().at(0), {make_terrestrial(506000000)});

    EXPECT_EQ((std::vector<std::string>{"506000000 4228 BBC TWO 0 52000", "506000000 4351 CBBC 0 52000"}),
              result.services);
    EXPECT_EQ(1, log.count_containing("Failed to read the NIT at 506000000 Hz: "));
    EXPECT_EQ(1, log.count("Got 1 transponders from NIT"));
    EXPECT_EQ((Progress{{0, 1}, {1, 2}, {2, 2}}), result.progress);
    EXPECT_EQ(1, log.count("Failed to tune to transponder at 514000000 Hz"));
}

TEST(Scanner, ScanThreadRunsTheScanOnACopy)
{
    TerrestrialNetwork network;
    std::vector<Transponder> initial = {make_terrestrial(506000000)};
    ScanThread thread(network.get_frontend(), initial);
    ScanResult result;
    result.connect(thread.get_scanner());
    thread.get_scanner().signal_progress.connect([&](unsigned int, unsigned int) {
        if (result.runaway)
        {
            thread.terminate();
        }
    });
    initial.clear();
    thread.start();
    thread.join(false);

    EXPECT_EQ(network.all_services, result.services);
    EXPECT_EQ(1, result.completes);
    EXPECT_EQ(6u, result.progress.size());
}

// A fault outside the exception family (here from a slot, as memory or a
// library could raise one) ends the scan and is reported once, with the
// services found before it kept, instead of leaving the thread.
TEST(Scanner, AFaultOutsideTheFamilyEndsTheScanAndIsReported)
{
    TerrestrialNetwork network;
    ScanThread thread(network.get_frontend(), {make_terrestrial(506000000)});
    ScanResult result;
    result.connect(thread.get_scanner());
    std::vector<Glib::ustring> failures;
    thread.signal_failed().connect([&](const Glib::ustring& message) { failures.push_back(message); });
    thread.get_scanner().signal_service.connect(
        [&](const Transponder&, unsigned int, const Glib::ustring&, unsigned int, unsigned int) {
            if (result.services.size() == 2)
            {
                throw std::length_error("service list too long");
            }
        });
    thread.start();
    thread.join(false);

    EXPECT_EQ((std::vector<Glib::ustring>{"service list too long"}), failures);
    EXPECT_EQ((std::vector<std::string>{network.all_services[0], network.all_services[1]}), result.services);
    EXPECT_EQ(0, result.completes);
    EXPECT_TRUE(thread.is_terminated());
}

TEST(Scanner, TerminationLetsTheTransponderFinish)
{
    TerrestrialNetwork network;
    LogCapture log;
    ScanThread thread(network.get_frontend(), {make_terrestrial(506000000)});
    ScanResult result;
    result.connect(thread.get_scanner());
    thread.get_scanner().signal_service.connect(
        [&](const Transponder&, unsigned int, const Glib::ustring&, unsigned int, unsigned int) {
            thread.terminate();
        });
    thread.start();
    thread.join(false);

    EXPECT_EQ((std::vector<std::string>{network.all_services[0], network.all_services[1]}), result.services);
    EXPECT_EQ((Progress{{0, 1}, {1, 5}}), result.progress);
    EXPECT_EQ(1, result.completes);
    EXPECT_EQ(1, log.count_containing("Tuning to transponder at "));
}

// A stop does not wait out the lock wait or the section wait in progress:
// the waits end as interrupted, not as failures.
TEST(Scanner, TerminationEndsTheWaitInProgress)
{
    VirtualAdapterConfig config;
    config.add_adapter("DVB-T");
    // 506 MHz carries a NIT but never an SDT; 514 MHz is not on the air.
    config.add_transponder("quiet", "0", 506000000, "quiet.ts", {{"bit_rate", "2000000"}});
    VirtualAdapter adapter(config, {{"quiet.ts", make_stream({{0x10, make_nit({})}})}});
    DeviceManager devices;
    devices.initialise();
    const struct
    {
        const char* wait;
        unsigned int frequency;
        const char* waiting_line;
        const char* interrupted_line;
    } cases[] = {{"lock", 514000000, "Waiting for signal lock ...", "Scan of transponder at 514000000 Hz interrupted"},
                 {"section", 506000000, "Got signal lock", "Failed to read the SDT at 506000000 Hz: Interrupted"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.wait);
        LogCapture log;
        ScanThread thread(*devices.get_frontends().at(0), {make_terrestrial(c.frequency)});
        ScanResult result;
        result.connect(thread.get_scanner());
        thread.start();
        for (int i = 0; i < 500 && !log.has(c.waiting_line); i++)
        {
            usleep(10000);
        }
        ASSERT_TRUE(log.has(c.waiting_line));
        usleep(100000);
        thread.stop();
        const std::string frequency = std::to_string(c.frequency);
        EXPECT_TRUE(log.has(c.interrupted_line)) << log.text();
        EXPECT_FALSE(log.has("Failed to tune to transponder at " + frequency + " Hz"));
        EXPECT_EQ(1, result.completes);
    }
}

TEST(Scanner, DestroyingARunningScanThreadStopsIt)
{
    TerrestrialNetwork network;
    ScanResult result;
    {
        ScanThread thread(network.get_frontend(), {make_terrestrial(506000000)});
        result.connect(thread.get_scanner());
        thread.start();
    }
    // The stop may come before the first transponder or during it; nothing
    // after it is tuned either way.
    EXPECT_EQ(1, result.completes);
    EXPECT_LE(result.progress.size(), 2u);
    for (const std::string& service : result.services)
    {
        EXPECT_EQ(0u, service.find("506000000 ")) << service;
    }
}

TEST(Scanner, SatelliteThroughDiseqcAndLnb)
{
    const Bytes nit = make_nit({make_satellite_descriptor(11954000, 0, 27500000),
                                make_satellite_descriptor(12188000, 1, 27500000)});
    VirtualAdapterConfig config;
    config.add_adapter("DVB-S");
    config.add_transponder("low", "0", 11954000, "low.ts",
                           {{"polarisation", "H"}, {"symbol_rate", "27500000"}, {"bit_rate", "2000000"}});
    config.add_transponder("high", "0", 12188000, "high.ts",
                           {{"polarisation", "V"}, {"symbol_rate", "27500000"}, {"bit_rate", "2000000"},
                            {"signal_strength", "45000"}});
    VirtualAdapter adapter(config, {{"low.ts", make_stream({{0x11, make_sdt(1, {{28006, "Das Erste"}})}, {0x10, nit}})},
                                    {"high.ts", make_stream({{0x11, make_sdt(2, {{28106, "ZDF"}, {28107, ""}})},
                                                             {0x10, nit}})}});
    DeviceManager devices;
    devices.initialise();

    Transponder initial;
    initial.frontend_type = FE_QPSK;
    initial.frontend_parameters.frequency = 11954000;
    initial.frontend_parameters.inversion = INVERSION_AUTO;
    initial.frontend_parameters.u.qpsk.symbol_rate = 27500000;
    initial.frontend_parameters.u.qpsk.fec_inner = FEC_AUTO;
    initial.polarisation = 0;
    Scanner scanner;
    ScanResult result;
    result.connect(scanner);
    scanner.start(*devices.get_frontends().at(0), {initial}, result.stop_request());

    EXPECT_EQ((std::vector<std::string>{"11954000 28006 Das Erste 0 52000", "12188000 28106 ZDF 1 45000",
                                        "12188000 28107 Unknown Service 12188-28107 1 45000"}),
              result.services);
    EXPECT_EQ((Progress{{0, 1}, {1, 2}, {2, 2}}), result.progress);
    EXPECT_EQ(1, result.completes);
}

// A scrambled input stream of a DVB-S2 multistream transponder locks only
// with its code, which the DVBv5 tuning file gives as a root: converted to
// its Gold code (16416 is 131070), it reaches the tuner.
TEST(Scanner, ScrambledInputStreamFromItsRootCode)
{
    VirtualAdapterConfig config;
    config.add_adapter("DVB-S2");
    config.add_transponder("mis", "0", 11012000, "mis.ts",
                           {{"delivery_system", "DVB-S2"}, {"polarisation", "V"}, {"symbol_rate", "30000000"},
                            {"modulation", "PSK_8"}, {"stream_id", "2"}, {"scrambling_sequence_index", "131070"},
                            {"bit_rate", "2000000"}});
    VirtualAdapter adapter(config,
                           {{"mis.ts", make_stream({{0x11, make_sdt(1, {{8601, "Mux 2"}})}, {0x10, make_nit({})}})}});
    DeviceManager devices;
    devices.initialise();
    ScanTestFolder folder;
    const char* const block = "DELIVERY_SYSTEM = DVBS2\nFREQUENCY = 11012000\nPOLARIZATION = VERTICAL\n"
                              "SYMBOL_RATE = 30000000\nMODULATION = PSK/8\nSTREAM_ID = 2\n";
    const struct
    {
        const char* file;
        std::vector<std::string> found;
    } cases[] = {
        {"[ROOT]\nPLS_CODE = 16416\nPLS_MODE = 0\n", {"11012000 8601 Mux 2 1 52000"}},
        {"[NONE]\n", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::vector<Transponder> transponders;
        read_initial_tuning_file(folder.write("initial", c.file + std::string(block)), transponders);
        Scanner scanner;
        ScanResult result;
        result.connect(scanner);
        scanner.start(*devices.get_frontends().at(0), transponders, result.stop_request());
        EXPECT_EQ(c.found, result.services);
    }
}

TEST(Scanner, AtscReportsOnlyTelevisionOfItsOwnStream)
{
    const Bytes vct = make_tvct(0x0815, {
                                            {"KABC", 7, 1, 0x0815, 3, 2},
                                            {"KABC-R", 7, 2, 0x0815, 4, 3},  // audio
                                            {"KABC-D", 7, 3, 0x0815, 5, 4},  // data
                                            {"KCOP", 13, 1, 0x0999, 6, 2},   // another stream
                                            {"KABC-2", 7, 4, 0x0815, 7, 2},
                                        });
    VirtualAdapterConfig config;
    config.add_adapter("ATSC");
    config.add_transponder("kabc", "0", 177028615, "kabc.ts",
                           {{"modulation", "VSB_8"}, {"bit_rate", "2000000"}, {"signal_strength", "32768"}});
    VirtualAdapter adapter(config, {{"kabc.ts", make_stream({{0x1FFB, vct}})}});
    DeviceManager devices;
    devices.initialise();
    LogCapture log;

    std::vector<Transponder> initial;
    for (unsigned int frequency : {183028615u, 177028615u})
    {
        Transponder transponder;
        transponder.frontend_type = FE_ATSC;
        transponder.frontend_parameters.frequency = frequency;
        transponder.frontend_parameters.inversion = INVERSION_AUTO;
        transponder.frontend_parameters.u.vsb.modulation = VSB_8;
        initial.push_back(transponder);
    }
    Scanner scanner;
    ScanResult result;
    result.connect(scanner);
    scanner.start(*devices.get_frontends().at(0), initial, result.stop_request());

    EXPECT_EQ((std::vector<std::string>{"177028615 3 7-1 KABC 0 32768", "177028615 7 7-4 KABC-2 0 32768"}),
              result.services);
    EXPECT_EQ((Progress{{0, 2}, {1, 2}, {2, 2}}), result.progress);
    EXPECT_EQ(1, result.completes);
    EXPECT_EQ(1, log.count("Failed to tune to transponder at 183028615 Hz"));
}

}
