#include "core/exception.h"
#include "dvb/device_manager.h"
#include "tests/support/log_capture.h"
#include "tests/dvb/plain_dvb_tree.h"
#include "tests/support/transport_stream_builder.h"
#include "tests/support/virtual_adapter.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Something to play once locked; the content does not matter here.
VirtualAdapter::Files pat_stream()
{
    TransportStreamBuilder builder;
    builder.add_section(0, make_pat(1, {{1, 0x100}})).add_null_packets(20);
    return {{"stream.ts", builder.get_bytes()}};
}

Transponder make_transponder(fe_type_t type, uint32_t frequency)
{
    Transponder transponder;
    transponder.frontend_type = type;
    transponder.frontend_parameters.frequency = frequency;
    transponder.frontend_parameters.inversion = INVERSION_AUTO;
    return transponder;
}

std::string lock_failure(Frontend& frontend, const Transponder& transponder, int timeout)
{
    try
    {
        frontend.tune_to(transponder, timeout);
    }
    catch (const Exception& exception)
    {
        return exception.what();
    }
    return "locked";
}

const char* const TERRESTRIAL_CABLE_ATSC = R"(
[adapter0]
type=DVB-T
[adapter1]
type=DVB-C
[adapter2]
type=ATSC
[transponder T]
adapters=0
frequency=578000000
file=stream.ts
bit_rate=1000000
signal_strength=41000
snr=23000
bandwidth=BANDWIDTH_8_MHZ
[transponder C]
adapters=1
frequency=346000000
file=stream.ts
bit_rate=1000000
signal_strength=30500
snr=12000
modulation=QAM_256
symbol_rate=6900000
[transponder A]
adapters=2
frequency=533000000
file=stream.ts
bit_rate=1000000
signal_strength=65535
snr=1
modulation=VSB_8
)";

}

TEST(Frontend, OpenFailuresCarryTheSystemError)
{
    PlainDvbTree tree;
    tree.add_file("adapter0/frontend0");
    Adapter adapter(0);
    struct Case
    {
        int index;
        std::string message;
    };
    const Case cases[] = {
        {0, "Failed to get tuner info: Inappropriate ioctl for device"},
        {1, "Failed to open tuner: No such file or directory"},
    };
    for (const Case& c : cases)
    {
        Frontend frontend(adapter, c.index);
        try
        {
            frontend.open();
            ADD_FAILURE() << frontend.get_path() << " opened";
        }
        catch (const SystemException& exception)
        {
            EXPECT_EQ(c.message, exception.what());
        }
    }
}

// A frontend that never opened: every device call fails with its own text;
// its zeroed info reads as DVB-S, so tuning fails at the first DiSEqC step.
TEST(Frontend, ClosedFrontendCallsFailWithTheirMessages)
{
    PlainDvbTree tree;
    Adapter adapter(0);
    Frontend frontend(adapter, 0);
    EXPECT_EQ(tree.get_root() + "/adapter0/frontend0", frontend.get_path());
    const std::string bad_descriptor = ": Bad file descriptor";
    struct Case
    {
        std::function<void()> call;
        std::string message;
    };
    const Case cases[] = {
        {[&] { frontend.get_signal_strength(); }, "Failed to get signal strength"},
        {[&] { frontend.get_snr(); }, "Failed to get signal to noise ratio"},
        {[&] { frontend.tune_to(make_transponder(FE_QPSK, 11700000), 100); }, "Failed to set tone off"},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.call();
            ADD_FAILURE() << c.message;
        }
        catch (const SystemException& exception)
        {
            EXPECT_EQ(c.message + bad_descriptor, exception.what());
        }
    }
    EXPECT_EQ(0u, frontend.get_frontend_parameters().frequency);
}

// DVB-T, DVB-C and ATSC: lock on a configured transponder, "Failed to lock
// to channel" on an empty frequency, which keeps the last tuned parameters.
TEST(Frontend, TunesTerrestrialCableAndAtsc)
{
    VirtualAdapter virtual_adapter(TERRESTRIAL_CABLE_ATSC, pat_stream());
    DeviceManager manager;
    manager.initialise();
    ASSERT_EQ(3u, manager.get_frontends().size());

    Transponder terrestrial = make_transponder(FE_OFDM, 578000000);
    terrestrial.frontend_parameters.u.ofdm.bandwidth = BANDWIDTH_8_MHZ;
    Transponder cable = make_transponder(FE_QAM, 346000000);
    cable.frontend_parameters.u.qam.modulation = QAM_256;
    cable.frontend_parameters.u.qam.symbol_rate = 6900000;
    Transponder atsc = make_transponder(FE_ATSC, 533000000);
    atsc.frontend_parameters.u.vsb.modulation = VSB_8;
    struct Case
    {
        fe_type_t type;
        Transponder transponder;
        uint32_t empty_frequency;
        int signal_strength;
        int snr;
    };
    const Case cases[] = {
        {FE_OFDM, terrestrial, 650000000, 41000, 23000},
        {FE_QAM, cable, 410000000, 30500, 12000},
        {FE_ATSC, atsc, 617000000, 65535, 1},
    };
    for (size_t i = 0; i < 3; i++)
    {
        const Case& c = cases[i];
        Frontend& frontend = *manager.get_frontends()[i];
        ASSERT_EQ(c.type, frontend.get_frontend_type());
        LogCapture log;
        frontend.tune_to(c.transponder, 2000);
        EXPECT_EQ(c.transponder.frontend_parameters.frequency, frontend.get_frontend_parameters().frequency);
        EXPECT_EQ(0, memcmp(&c.transponder.frontend_parameters, &frontend.get_frontend_parameters(),
                            sizeof(dvb_frontend_parameters)));
        EXPECT_EQ(c.signal_strength, frontend.get_signal_strength()) << c.type;
        EXPECT_EQ(c.snr, frontend.get_snr()) << c.type;
        const std::string frequency = std::to_string(c.transponder.frontend_parameters.frequency);
        EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "Frontend::tune_to(" + frequency + ")"));
        EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "Waiting for signal lock ..."));
        EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "Got signal lock"));

        Transponder empty = c.transponder;
        empty.frontend_parameters.frequency = c.empty_frequency;
        EXPECT_EQ("Failed to lock to channel", lock_failure(frontend, empty, 500)) << c.type;
        EXPECT_EQ(c.transponder.frontend_parameters.frequency, frontend.get_frontend_parameters().frequency);
    }
}

// What DTV_ENUM_DELSYS reports decides what a tuner takes: a DVB-T2
// channel on a DVB-T tuner is refused by name before anything is sent, and
// the last tuned transponder stays.
TEST(Frontend, DeliverySystemsComeFromTheTunerAndDecideWhatItTunes)
{
    VirtualAdapter virtual_adapter(TERRESTRIAL_CABLE_ATSC, pat_stream());
    DeviceManager manager;
    manager.initialise();
    ASSERT_EQ(3u, manager.get_frontends().size());
    const Frontend& terrestrial_frontend = *manager.get_frontends()[0];
    EXPECT_EQ(std::vector<fe_delivery_system_t>{SYS_DVBT}, terrestrial_frontend.get_delivery_systems());
    EXPECT_STREQ("DVB-T", terrestrial_frontend.get_capability_text());
    EXPECT_EQ((std::vector<fe_delivery_system_t>{SYS_ATSC, SYS_DVBC_ANNEX_B}),
              manager.get_frontends()[2]->get_delivery_systems());

    Frontend& frontend = *manager.get_frontends()[0];
    Transponder terrestrial = make_transponder(FE_OFDM, 578000000);
    terrestrial.frontend_parameters.u.ofdm.bandwidth = BANDWIDTH_8_MHZ;
    frontend.tune_to(terrestrial, 2000);
    Transponder second = terrestrial;
    second.set_delivery_system(SYS_DVBT2);
    EXPECT_EQ("This tuner cannot receive DVB-T2", lock_failure(frontend, second, 500));
    EXPECT_EQ(SYS_DVBT, frontend.get_tuned_transponder().get_delivery_system());
    Transponder satellite = make_transponder(FE_QPSK, 11836000);
    satellite.set_delivery_system(SYS_DVBS2);
    EXPECT_EQ("This tuner cannot receive DVB-S2", lock_failure(*manager.get_frontends()[1], satellite, 500));
}

TEST(Frontend, SignalStrengthFollowsTheTuner)
{
    VirtualAdapter virtual_adapter(TERRESTRIAL_CABLE_ATSC, pat_stream());
    DeviceManager manager;
    manager.initialise();
    ASSERT_FALSE(manager.get_frontends().empty());
    Frontend& frontend = *manager.get_frontends()[0];
    Transponder terrestrial = make_transponder(FE_OFDM, 578000000);
    terrestrial.frontend_parameters.u.ofdm.bandwidth = BANDWIDTH_8_MHZ;
    frontend.tune_to(terrestrial, 2000);
    virtual_adapter.control("signal 0 30000");
    EXPECT_EQ(30000, frontend.get_signal_strength());
    virtual_adapter.control("signal 0 0");
    EXPECT_EQ(0, frontend.get_signal_strength());
}

// A time-out of 0 reads no status at all, even where the lock is instant.
TEST(Frontend, WaitLockWithZeroTimeoutFails)
{
    VirtualAdapter virtual_adapter(R"(
[adapter0]
type=DVB-T
[transponder T]
adapters=0
frequency=578000000
file=stream.ts
bit_rate=1000000
lock_delay_ms=0
)", pat_stream());
    DeviceManager manager;
    manager.initialise();
    ASSERT_EQ(1u, manager.get_frontends().size());
    Frontend& frontend = *manager.get_frontends()[0];
    const Transponder transponder = make_transponder(FE_OFDM, 578000000);
    LogCapture log;
    EXPECT_EQ("Failed to lock to channel", lock_failure(frontend, transponder, 0));
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_DEBUG, "Status: 0"));
    EXPECT_EQ(0u, frontend.get_frontend_parameters().frequency);
    EXPECT_EQ("locked", lock_failure(frontend, transponder, 2000));
}

// Universal LNB on position A: the lock needs the right tone, voltage and
// intermediate frequency; the lines show the band chosen. 8600000 kHz, below
// the low oscillator, must reach the tuner as the absolute difference
// 1150000: a wrapped negative value is far outside the tuner's range.
TEST(Frontend, TunesSatelliteThroughDiseqcAndUniversalLnb)
{
    VirtualAdapter virtual_adapter(R"(
[adapter0]
type=DVB-S
[transponder high]
adapters=0
frequency=11700000
polarisation=H
symbol_rate=27500000
file=stream.ts
bit_rate=1000000
[transponder high-vertical]
adapters=0
frequency=12188000
polarisation=V
symbol_rate=27500000
file=stream.ts
bit_rate=1000000
[transponder low]
adapters=0
frequency=10773000
polarisation=V
symbol_rate=22000000
file=stream.ts
bit_rate=1000000
[transponder below-oscillator]
adapters=0
frequency=8600000
polarisation=H
symbol_rate=27500000
file=stream.ts
bit_rate=1000000
)", pat_stream());
    DeviceManager manager;
    manager.initialise();
    ASSERT_EQ(1u, manager.get_frontends().size());
    Frontend& frontend = *manager.get_frontends()[0];
    ASSERT_EQ(FE_QPSK, frontend.get_frontend_type());
    struct Case
    {
        uint32_t frequency;
        int polarisation;
        uint32_t symbol_rate;
        bool locks;
        std::string diseqc_line;
    };
    const Case cases[] = {
        {11700000, 0, 27500000, true, "Diseqc: Hiband: 1, polarisation: 0 - new freq: 1100000"},
        {11699999, 0, 27500000, true, "Diseqc: Hiband: 0, polarisation: 0 - new freq: 1949999"},
        {12188000, 1, 27500000, true, "Diseqc: Hiband: 1, polarisation: 1 - new freq: 1588000"},
        {10773000, 1, 22000000, true, "Diseqc: Hiband: 0, polarisation: 1 - new freq: 1023000"},
        {8600000, 0, 27500000, true, "Diseqc: Hiband: 0, polarisation: 0 - new freq: 1150000"},
        {12188000, 0, 27500000, false, "Diseqc: Hiband: 1, polarisation: 0 - new freq: 1588000"},
        {10773000, 0, 22000000, false, "Diseqc: Hiband: 0, polarisation: 0 - new freq: 1023000"},
    };
    for (const Case& c : cases)
    {
        Transponder transponder = make_transponder(FE_QPSK, c.frequency);
        transponder.polarisation = c.polarisation;
        transponder.frontend_parameters.u.qpsk.symbol_rate = c.symbol_rate;
        transponder.frontend_parameters.u.qpsk.fec_inner = FEC_AUTO;
        LogCapture log;
        const std::string result = lock_failure(frontend, transponder, 500);
        EXPECT_EQ(c.locks ? "locked" : "Failed to lock to channel", result) << c.frequency << "/" << c.polarisation;
        EXPECT_TRUE(log.contains(G_LOG_LEVEL_DEBUG, c.diseqc_line)) << c.diseqc_line;
        if (c.locks)
        {
            // The satellite frequency is kept, not the intermediate one.
            EXPECT_EQ(c.frequency, frontend.get_frontend_parameters().frequency);
        }
    }
}
