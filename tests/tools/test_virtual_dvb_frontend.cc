#include "test_virtual_dvb_helpers.h"

#include <sys/syscall.h>
#include <thread>

namespace
{

Bytes small_stream()
{
    TransportStreamBuilder builder;
    builder.add_section(0, make_pat(1, { { 1, 0x100 } }));
    builder.add_null_packets(9);
    return builder.get_bytes();
}

}

TEST(VirtualDvbFrontend, InfoDescribesEachDeliverySystem)
{
    VirtualAdapter adapter(VirtualAdapterConfig()
        .add_adapter("DVB-T", "Virtual T").add_adapter("DVB-C", "Virtual C").add_adapter("DVB-S", "Virtual S")
        .add_adapter("ATSC", "Virtual ATSC").add_adapter("unsupported", "Odd one"));
    struct Case
    {
        int adapter;
        int type;
        const char* name;
        uint32_t min_frequency;
    } cases[] = {
        { 0, FE_OFDM, "Virtual T", 51000000 }, { 1, FE_QAM, "Virtual C", 47000000 },
        { 2, FE_QPSK, "Virtual S", 950000 }, { 3, FE_ATSC, "Virtual ATSC", 54000000 },
        { 4, 4, "Odd one", 51000000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fd frontend(adapter.get_device(c.adapter, "frontend0"), O_RDONLY);
        ASSERT_TRUE(frontend.ok()) << strerror(frontend.open_error());
        dvb_frontend_info info {};
        ASSERT_EQ(0, ioctl(frontend, FE_GET_INFO, &info)) << strerror(errno);
        int type = -1;  // the odd one's 4 is no fe_type_t
        memcpy(&type, &info.type, sizeof type);
        EXPECT_EQ(c.type, type);
        EXPECT_STREQ(c.name, info.name);
        EXPECT_EQ(c.min_frequency, info.frequency_min);
        EXPECT_GT(info.frequency_max, info.frequency_min);
        EXPECT_TRUE(info.caps & FE_CAN_FEC_AUTO);
    }
}

TEST(VirtualDvbFrontend, LocksOnlyWhenATransponderMatches)
{
    VirtualAdapter adapter(VirtualAdapterConfig()
        .add_adapter("DVB-T").add_adapter("DVB-C").add_adapter("ATSC")
        .add_transponder("T", "0", 578000000, "s.ts", { { "bandwidth", "BANDWIDTH_7_MHZ" },
            { "constellation", "QAM_64" }, { "lock_delay_ms", "10" } })
        .add_transponder("C", "1", 346000000, "s.ts", { { "symbol_rate", "6900000" },
            { "modulation", "QAM_256" }, { "lock_delay_ms", "10" } })
        .add_transponder("A", "2", 557000000, "s.ts", { { "modulation", "VSB_8" }, { "lock_delay_ms", "10" } }),
        { { "s.ts", small_stream() } });
    auto t = [](fe_bandwidth_t bandwidth, fe_modulation_t constellation) {
        dvb_frontend_parameters p = terrestrial(bandwidth);
        p.u.ofdm.constellation = constellation;
        return p;
    };
    auto c = [](uint32_t symbol_rate, fe_modulation_t modulation) {
        dvb_frontend_parameters p {};
        p.u.qam.symbol_rate = symbol_rate;
        p.u.qam.fec_inner = FEC_AUTO;
        p.u.qam.modulation = modulation;
        return p;
    };
    auto a = [](fe_modulation_t modulation) {
        dvb_frontend_parameters p {};
        p.u.vsb.modulation = modulation;
        return p;
    };
    struct Case
    {
        const char* what;
        int adapter;
        uint32_t frequency;
        dvb_frontend_parameters parameters;
        bool locks;
    } cases[] = {
        { "DVB-T all automatic", 0, 578000000, t(BANDWIDTH_AUTO, QAM_AUTO), true },
        { "DVB-T offset 166 kHz", 0, 578166000, t(BANDWIDTH_7_MHZ, QAM_64), true },
        { "DVB-T neighbour channel", 0, 586000000, t(BANDWIDTH_AUTO, QAM_AUTO), false },
        { "DVB-T wrong bandwidth", 0, 578000000, t(BANDWIDTH_8_MHZ, QAM_AUTO), false },
        { "DVB-T other constellation: read from the signal", 0, 578000000, t(BANDWIDTH_7_MHZ, QAM_16), true },
        { "DVB-C right", 1, 346000000, c(6900000, QAM_256), true },
        { "DVB-C wrong symbol rate", 1, 346000000, c(6875000 - 100000, QAM_256), false },
        { "DVB-C wrong modulation", 1, 346000000, c(6900000, QAM_64), false },
        { "ATSC 8-VSB", 2, 557000000, a(VSB_8), true },
        { "ATSC cable modulation", 2, 557000000, a(QAM_256), false },
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        Fd frontend(adapter.get_device(k.adapter, "frontend0"), O_RDWR | O_NONBLOCK);
        ASSERT_TRUE(frontend.ok());
        ASSERT_EQ(0, tune(frontend, k.frequency, k.parameters));
        EXPECT_EQ(k.locks, wait_for_lock(frontend, 300));
        uint16_t strength = 0;
        ASSERT_EQ(0, ioctl(frontend, FE_READ_SIGNAL_STRENGTH, &strength));
        EXPECT_EQ(k.locks, strength == 52000);
    }
}

// A DVB-T demodulator takes constellation, code rates, mode, guard interval
// and hierarchy from the signal's TPS: whatever the request said, the lock
// reports the multiplex's own.
TEST(VirtualDvbFrontend, TerrestrialLockReportsTheTrueParameters)
{
    VirtualAdapter adapter(VirtualAdapterConfig().add_adapter("DVB-T")
        .add_transponder("T", "0", 578000000, "s.ts", { { "bandwidth", "BANDWIDTH_8_MHZ" },
            { "constellation", "QAM_64" }, { "code_rate_HP", "FEC_2_3" }, { "transmission_mode",
            "TRANSMISSION_MODE_8K" }, { "guard_interval", "GUARD_INTERVAL_1_8" }, { "hierarchy_information",
            "HIERARCHY_NONE" }, { "lock_delay_ms", "10" } }),
        { { "s.ts", small_stream() } });
    dvb_frontend_parameters wrong = terrestrial(BANDWIDTH_8_MHZ);
    wrong.u.ofdm.constellation = QAM_16;
    wrong.u.ofdm.code_rate_HP = FEC_1_2;
    wrong.u.ofdm.transmission_mode = TRANSMISSION_MODE_2K;
    wrong.u.ofdm.guard_interval = GUARD_INTERVAL_1_4;
    wrong.u.ofdm.hierarchy_information = HIERARCHY_2;
    Fd frontend(adapter.get_device(0, "frontend0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, tune(frontend, 578000000, wrong));
    ASSERT_TRUE(wait_for_lock(frontend));
    dvb_frontend_parameters found {};
    ASSERT_EQ(0, ioctl(frontend, FE_GET_FRONTEND, &found));
    EXPECT_EQ(QAM_64, found.u.ofdm.constellation);
    EXPECT_EQ(FEC_2_3, found.u.ofdm.code_rate_HP);
    EXPECT_EQ(FEC_AUTO, found.u.ofdm.code_rate_LP) << "not configured: as requested";
    EXPECT_EQ(TRANSMISSION_MODE_8K, found.u.ofdm.transmission_mode);
    EXPECT_EQ(GUARD_INTERVAL_1_8, found.u.ofdm.guard_interval);
    EXPECT_EQ(HIERARCHY_NONE, found.u.ofdm.hierarchy_information);
}

TEST(VirtualDvbFrontend, LockFollowsTheDelayWithStatusEvents)
{
    VirtualAdapter adapter(VirtualAdapterConfig().add_adapter("DVB-T")
        .add_transponder("T", "0", 578000000, "s.ts", { { "lock_delay_ms", "500" }, { "snr", "31000" } }),
        { { "s.ts", small_stream() } });
    Fd frontend(adapter.get_device(0, "frontend0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, tune(frontend, 578000000, terrestrial()));
    EXPECT_FALSE(read_status(frontend) & FE_HAS_LOCK);
    ASSERT_TRUE(wait_for_lock(frontend, 2000));

    dvb_frontend_event event {};
    ASSERT_EQ(0, ioctl(frontend, FE_GET_EVENT, &event)) << strerror(errno);
    EXPECT_EQ(0, (int)event.status);  // the kernel's event at the start of a tune
    ASSERT_EQ(0, ioctl(frontend, FE_GET_EVENT, &event)) << strerror(errno);
    EXPECT_TRUE(event.status & FE_HAS_LOCK);
    EXPECT_EQ(578000000u, event.parameters.frequency);
    EXPECT_EQ(BANDWIDTH_8_MHZ, event.parameters.u.ofdm.bandwidth);  // the automatic field resolved
    EXPECT_EQ(EWOULDBLOCK, error_of(ioctl(frontend, FE_GET_EVENT, &event)));

    uint16_t snr = 0;
    ASSERT_EQ(0, ioctl(frontend, FE_READ_SNR, &snr));
    EXPECT_EQ(31000, snr);
    dvb_frontend_parameters current {};
    ASSERT_EQ(0, ioctl(frontend, FE_GET_FRONTEND, &current));
    EXPECT_EQ(578000000u, current.frequency);
}

TEST(VirtualDvbFrontend, PollAndBlockingGetEventWaitForTheLock)
{
    VirtualAdapter adapter(VirtualAdapterConfig().add_adapter("DVB-T")
        .add_transponder("T", "0", 578000000, "s.ts", { { "lock_delay_ms", "200" } }),
        { { "s.ts", small_stream() } });
    Fd frontend(adapter.get_device(0, "frontend0"), O_RDWR);
    dvb_frontend_event event {};
    for (bool by_poll : { true, false })
    {
        SCOPED_TRACE(by_poll ? "poll" : "blocking FE_GET_EVENT");
        ASSERT_EQ(0, tune(frontend, 578000000, terrestrial()));
        ASSERT_EQ(0, ioctl(frontend, FE_GET_EVENT, &event));
        EXPECT_EQ(0, (int)event.status);
        auto start = std::chrono::steady_clock::now();
        if (by_poll)
        {
            pollfd p = { frontend, POLLPRI, 0 };
            ASSERT_EQ(1, ::poll(&p, 1, 3000));
            EXPECT_TRUE(p.revents & POLLPRI);
        }
        ASSERT_EQ(0, ioctl(frontend, FE_GET_EVENT, &event)) << strerror(errno);
        EXPECT_TRUE(event.status & FE_HAS_LOCK);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    }
}

TEST(VirtualDvbFrontend, OpenRulesFollowTheKernel)
{
    VirtualAdapter adapter(VirtualAdapterConfig().add_adapter("DVB-T").add_adapter("broken")
        .add_transponder("T", "0", 578000000, "s.ts"), { { "s.ts", small_stream() } });
    Fd writer(adapter.get_device(0, "frontend0"), O_RDWR);
    ASSERT_TRUE(writer.ok());
    Fd second_writer(adapter.get_device(0, "frontend0"), O_RDWR);
    EXPECT_EQ(EBUSY, second_writer.open_error());
    Fd reader(adapter.get_device(0, "frontend0"), O_RDONLY);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(EPERM, tune(reader, 578000000, terrestrial()));
    fe_status_t status;
    EXPECT_EQ(0, error_of(ioctl(reader, FE_READ_STATUS, &status)));
    dvb_frontend_event event;
    EXPECT_EQ(EPERM, error_of(ioctl(reader, FE_GET_EVENT, &event)));

    writer.close();
    Fd writer_again(adapter.get_device(0, "frontend0"), O_RDWR);
    EXPECT_TRUE(writer_again.ok());
    Fd broken(adapter.get_device(1, "frontend0"), O_RDWR);
    EXPECT_FALSE(broken.ok());
    EXPECT_EQ(EIO, broken.open_error());
    Fd missing(adapter.get_root() + "/adapter2/frontend0", O_RDWR);
    EXPECT_EQ(ENOENT, missing.open_error());
}

TEST(VirtualDvbFrontend, SecControlsArriveByValue)
{
    VirtualAdapter adapter(VirtualAdapterConfig().add_adapter("DVB-S").add_adapter("DVB-T"));
    Fd satellite(adapter.get_device(0, "frontend0"), O_RDWR);
    Fd terrestrial_frontend(adapter.get_device(1, "frontend0"), O_RDWR);
    struct Case
    {
        unsigned long command;
        unsigned long value;
        int satellite_error;
        int terrestrial_error;
    } cases[] = {
        { FE_SET_TONE, SEC_TONE_ON, 0, EOPNOTSUPP },
        { FE_SET_TONE, 7, EINVAL, EOPNOTSUPP },  // only a value that arrived can be refused
        { FE_SET_VOLTAGE, SEC_VOLTAGE_18, 0, EOPNOTSUPP },
        { FE_SET_VOLTAGE, 9, EINVAL, EOPNOTSUPP },
        { FE_DISEQC_SEND_BURST, SEC_MINI_B, 0, EOPNOTSUPP },
        { FE_DISEQC_SEND_BURST, 5, EINVAL, EOPNOTSUPP },
        { FE_ENABLE_HIGH_LNB_VOLTAGE, 1, 0, EOPNOTSUPP },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.command << " " << c.value);
        EXPECT_EQ(c.satellite_error, error_of(ioctl(satellite, c.command, c.value)));
        EXPECT_EQ(c.terrestrial_error, error_of(ioctl(terrestrial_frontend, c.command, c.value)));
    }
    dvb_diseqc_master_cmd too_short = { { 0xE0, 0x10 }, 2 };
    EXPECT_EQ(EINVAL, error_of(ioctl(satellite, FE_DISEQC_SEND_MASTER_CMD, &too_short)));
    // Properties carry pointers into the caller, which FUSE cannot follow:
    // the plain system call fails. Test programs link the preload library,
    // whose ioctl carries them as a kernel frontend takes them.
    dtv_property property {};
    property.cmd = DTV_FREQUENCY;
    property.u.data = 1234000;
    dtv_properties properties = { 1, &property };
    EXPECT_EQ(ENOTTY, error_of((int)syscall(SYS_ioctl, (int)satellite, FE_SET_PROPERTY, &properties)));
    EXPECT_EQ(ENOTTY, error_of((int)syscall(SYS_ioctl, (int)terrestrial_frontend, FE_GET_PROPERTY, &properties)));
    EXPECT_EQ(0, error_of(ioctl(satellite, FE_SET_PROPERTY, &properties)));
    property.cmd = DTV_DELIVERY_SYSTEM;
    ASSERT_EQ(0, error_of(ioctl(terrestrial_frontend, FE_GET_PROPERTY, &properties)));
    EXPECT_EQ((uint32_t)SYS_DVBT, property.u.data);
}

TEST(VirtualDvbFrontend, SatelliteBandPolarisationAndPositionSelectTheTransponder)
{
    // Each transponder has its own signal strength, so the strength tells
    // which one the tuner found.
    auto keys = [](const char* polarisation, const char* satellite, const char* strength) {
        return std::map<std::string, std::string> { { "polarisation", polarisation }, { "satellite", satellite },
            { "signal_strength", strength }, { "symbol_rate", "27500000" }, { "lock_delay_ms", "10" } };
    };
    VirtualAdapter adapter(VirtualAdapterConfig().add_adapter("DVB-S")
        .add_transponder("low-h-0", "0", 10744000, "s.ts", keys("H", "0", "1000"))
        .add_transponder("high-v-0", "0", 11836000, "s.ts", keys("V", "0", "2000"))
        .add_transponder("high-h-1", "0", 11836000, "s.ts", keys("H", "1", "3000"))
        .add_transponder("low-v-3", "0", 10744000, "s.ts", keys("V", "3", "4000"))
        .add_transponder("below-oscillator", "0", 8600000, "s.ts", keys("H", "2", "5000")),
        { { "s.ts", small_stream() } });
    struct Case
    {
        const char* what;
        fe_sec_tone_mode_t tone;
        fe_sec_voltage_t voltage;
        int committed;   // DiSEqC position 0..3, or -1
        int burst;       // SEC_MINI_A / SEC_MINI_B, or -1
        uint32_t intermediate_khz;
        uint16_t strength;  // 0: no lock
    } cases[] = {
        { "low band horizontal", SEC_TONE_OFF, SEC_VOLTAGE_18, 0, -1, 994000, 1000 },
        { "same IF in the high band", SEC_TONE_ON, SEC_VOLTAGE_18, 0, -1, 994000, 0 },
        { "high band vertical", SEC_TONE_ON, SEC_VOLTAGE_13, 0, -1, 1236000, 2000 },
        { "high band vertical, wrong polarisation", SEC_TONE_ON, SEC_VOLTAGE_18, 0, -1, 1236000, 0 },
        { "position 1 by burst B", SEC_TONE_ON, SEC_VOLTAGE_18, -1, SEC_MINI_B, 1236000, 3000 },
        { "position 3 low vertical", SEC_TONE_OFF, SEC_VOLTAGE_13, 3, -1, 994000, 4000 },
        { "position 1 by DiSEqC", SEC_TONE_ON, SEC_VOLTAGE_18, 1, -1, 1236000, 3000 },
        { "DiSEqC position 0, then burst B", SEC_TONE_ON, SEC_VOLTAGE_13, 0, SEC_MINI_B, 1236000, 2000 },
        { "DiSEqC position 1, then burst A", SEC_TONE_ON, SEC_VOLTAGE_18, 1, SEC_MINI_A, 1236000, 3000 },
        { "below the low oscillator", SEC_TONE_OFF, SEC_VOLTAGE_18, 2, -1, 1150000, 5000 },
        { "below the low oscillator, high band", SEC_TONE_ON, SEC_VOLTAGE_18, 2, -1, 1150000, 0 },
        { "LNB without power", SEC_TONE_OFF, SEC_VOLTAGE_OFF, 0, -1, 994000, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fd frontend(adapter.get_device(0, "frontend0"), O_RDWR | O_NONBLOCK);
        ASSERT_EQ(0, error_of(ioctl(frontend, FE_SET_TONE, SEC_TONE_OFF)));
        ASSERT_EQ(0, error_of(ioctl(frontend, FE_SET_VOLTAGE, c.voltage)));
        if (c.committed >= 0)
        {
            uint8_t bits = (uint8_t)(0xF0 | (c.committed << 2) | (c.voltage == SEC_VOLTAGE_18 ? 2 : 0)
                | (c.tone == SEC_TONE_ON ? 1 : 0));
            dvb_diseqc_master_cmd command = { { 0xE0, 0x10, 0x38, bits }, 4 };
            ASSERT_EQ(0, error_of(ioctl(frontend, FE_DISEQC_SEND_MASTER_CMD, &command)));
        }
        if (c.burst >= 0)
        {
            ASSERT_EQ(0, error_of(ioctl(frontend, FE_DISEQC_SEND_BURST, c.burst)));
        }
        ASSERT_EQ(0, error_of(ioctl(frontend, FE_SET_TONE, c.tone)));
        dvb_frontend_parameters p {};
        p.u.qpsk.symbol_rate = 27500000;
        p.u.qpsk.fec_inner = FEC_AUTO;
        ASSERT_EQ(0, tune(frontend, c.intermediate_khz, p));
        EXPECT_EQ(c.strength != 0, wait_for_lock(frontend, 300));
        uint16_t strength = 0;
        ASSERT_EQ(0, ioctl(frontend, FE_READ_SIGNAL_STRENGTH, &strength));
        EXPECT_EQ(c.strength, strength);
    }
}
