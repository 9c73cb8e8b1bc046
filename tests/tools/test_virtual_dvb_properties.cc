// The DVBv5 frontend: properties answered as a kernel frontend answers
// them, reached as clients reach them through the preload library, and the
// launcher's view of /dev/dvb and /sys/class/dvb.
#include "test_virtual_dvb_helpers.h"
#include "tools/virtual-dvb/flat_properties.h"

#include <dlfcn.h>
#include <fstream>
#include <map>
#include <linux/dvb/version.h>
#include <sstream>
#include <sys/wait.h>

namespace
{

Bytes pat_stream()
{
    TransportStreamBuilder builder;
    for (int i = 0; i < 20; i++)
    {
        builder.add_section(0, make_pat(1, { { 1, 0x100 } }));
    }
    return builder.get_bytes();
}

VirtualAdapter four_systems()
{
    return VirtualAdapter(VirtualAdapterConfig()
        .add_adapter("DVB-T").add_adapter("DVB-C").add_adapter("DVB-S").add_adapter("ATSC")
        .add_transponder("T", "0", 578000000, "s.ts", { { "bandwidth", "BANDWIDTH_8_MHZ" },
            { "constellation", "QAM_64" }, { "lock_delay_ms", "10" } })
        .add_transponder("C", "1", 346000000, "s.ts", { { "symbol_rate", "6900000" },
            { "modulation", "QAM_256" }, { "lock_delay_ms", "10" } })
        .add_transponder("S", "2", 11727000, "s.ts", { { "symbol_rate", "27500000" }, { "polarisation", "V" },
            { "lock_delay_ms", "10" } })
        .add_transponder("A", "3", 177028615, "s.ts", { { "modulation", "VSB_8" }, { "lock_delay_ms", "10" } }),
        { { "s.ts", pat_stream() } });
}

dtv_property property(uint32_t command, uint32_t value = 0)
{
    dtv_property p {};
    p.cmd = command;
    p.u.data = value;
    return p;
}

// One FE_SET_PROPERTY or FE_GET_PROPERTY as libdvbv5 makes it, through the
// preload library's ioctl (looked up in it, so this process needs no
// LD_PRELOAD). Returns errno, 0 on success.
int properties(int fd, unsigned long request, std::vector<dtv_property>& list)
{
    static void* library = dlopen(QUIVA_BINARY_DIR "/tools/virtual-dvb/libquiva-virtual-dvb-preload.so", RTLD_NOW);
    EXPECT_NE(nullptr, library) << dlerror();
    using Ioctl = int (*)(int, unsigned long, ...);
    Ioctl preloaded = library != nullptr ? reinterpret_cast<Ioctl>(dlsym(library, "ioctl")) : nullptr;
    if (preloaded == nullptr)
    {
        return ENOSYS;
    }
    dtv_properties wrapper { (uint32_t)list.size(), list.data() };
    return preloaded(fd, request, &wrapper) == 0 ? 0 : errno;
}

uint32_t get_one(int fd, uint32_t command)
{
    std::vector<dtv_property> list = { property(command) };
    EXPECT_EQ(0, properties(fd, FE_GET_PROPERTY, list));
    return list[0].u.data;
}

}

TEST(VirtualDvbProperties, TuningThroughPropertiesLocksAndReadsBack)
{
    VirtualAdapter adapter = four_systems();
    struct Case
    {
        const char* what;
        int adapter;
        std::vector<fe_delivery_system_t> systems;
        std::vector<dtv_property> tuning;
        uint32_t frequency;  // as read back: satellite as the intermediate frequency
    } cases[] = {
        { "DVB-T", 0, { SYS_DVBT },
            { property(DTV_DELIVERY_SYSTEM, SYS_DVBT), property(DTV_FREQUENCY, 578000000),
                property(DTV_BANDWIDTH_HZ, 8000000), property(DTV_MODULATION, QAM_AUTO) },
            578000000 },
        { "DVB-C", 1, { SYS_DVBC_ANNEX_A },
            { property(DTV_DELIVERY_SYSTEM, SYS_DVBC_ANNEX_A), property(DTV_FREQUENCY, 346000000),
                property(DTV_SYMBOL_RATE, 6900000), property(DTV_MODULATION, QAM_256) },
            346000000 },
        { "DVB-S, low band, vertical", 2, { SYS_DVBS },
            { property(DTV_DELIVERY_SYSTEM, SYS_DVBS), property(DTV_VOLTAGE, SEC_VOLTAGE_13),
                property(DTV_TONE, SEC_TONE_OFF), property(DTV_FREQUENCY, 11727000 - 9750000),
                property(DTV_SYMBOL_RATE, 27500000) },
            11727000 - 9750000 },
        { "ATSC", 3, { SYS_ATSC, SYS_DVBC_ANNEX_B },
            { property(DTV_DELIVERY_SYSTEM, SYS_ATSC), property(DTV_FREQUENCY, 177028615),
                property(DTV_MODULATION, VSB_8) },
            177028615 },
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fd frontend(adapter.get_device(c.adapter, "frontend0"), O_RDWR | O_NONBLOCK);
        std::vector<dtv_property> info = { property(DTV_API_VERSION), property(DTV_ENUM_DELSYS) };
        ASSERT_EQ(0, properties(frontend, FE_GET_PROPERTY, info));
        EXPECT_EQ((uint32_t)((DVB_API_VERSION << 8) | DVB_API_VERSION_MINOR), info[0].u.data);
        ASSERT_EQ(c.systems.size(), info[1].u.buffer.len);
        for (size_t i = 0; i < c.systems.size(); i++)
        {
            EXPECT_EQ(c.systems[i], info[1].u.buffer.data[i]);
        }

        std::vector<dtv_property> tuning = { property(DTV_CLEAR) };
        tuning.insert(tuning.end(), c.tuning.begin(), c.tuning.end());
        tuning.push_back(property(DTV_TUNE));
        ASSERT_EQ(0, properties(frontend, FE_SET_PROPERTY, tuning));
        EXPECT_TRUE(wait_for_lock(frontend));
        EXPECT_EQ(c.frequency, get_one(frontend, DTV_FREQUENCY));
        EXPECT_EQ(c.tuning[0].u.data, get_one(frontend, DTV_DELIVERY_SYSTEM));
        std::vector<dtv_property> strength = { property(DTV_STAT_SIGNAL_STRENGTH) };
        ASSERT_EQ(0, properties(frontend, FE_GET_PROPERTY, strength));
        ASSERT_EQ(1, strength[0].u.st.len);
        EXPECT_EQ(FE_SCALE_RELATIVE, strength[0].u.st.stat[0].scale);
        EXPECT_EQ(52000u, strength[0].u.st.stat[0].uvalue);
    }
    // With the high band's oscillator the same intermediate frequency is
    // another part of the sky: no lock.
    Fd satellite(adapter.get_device(2, "frontend0"), O_RDWR | O_NONBLOCK);
    std::vector<dtv_property> high = { property(DTV_TONE, SEC_TONE_ON), property(DTV_FREQUENCY, 11727000 - 9750000),
        property(DTV_SYMBOL_RATE, 27500000), property(DTV_TUNE) };
    ASSERT_EQ(0, properties(satellite, FE_SET_PROPERTY, high));
    EXPECT_FALSE(wait_for_lock(satellite, 300));
    EXPECT_EQ((uint32_t)SEC_TONE_ON, get_one(satellite, DTV_TONE));
}

namespace
{

// A T2 tuner (two PLPs on one frequency, a narrow multiplex, a DVB-T one),
// an S2 tuner (one transponder, one with input streams), a DVB-T tuner.
// Each multiplex has its own signal strength, which tells which one locked.
VirtualAdapter second_generation()
{
    std::map<std::string, std::string> t2 = { { "delivery_system", "DVB-T2" }, { "bandwidth", "BANDWIDTH_8_MHZ" },
        { "transmission_mode", "TRANSMISSION_MODE_32K" }, { "guard_interval", "GUARD_INTERVAL_19_256" },
        { "constellation", "QAM_256" }, { "code_rate_HP", "FEC_2_3" }, { "lock_delay_ms", "10" } };
    auto with = [](std::map<std::string, std::string> keys, std::map<std::string, std::string> more) {
        for (const auto& entry : more)
        {
            keys[entry.first] = entry.second;
        }
        return keys;
    };
    std::map<std::string, std::string> s2 = { { "delivery_system", "SYS_DVBS2" }, { "symbol_rate", "27500000" },
        { "fec_inner", "FEC_2_3" }, { "lock_delay_ms", "10" } };
    return VirtualAdapter(VirtualAdapterConfig()
        .add_adapter("DVB-T2").add_adapter("DVB-S2").add_adapter("DVB-T")
        .add_transponder("P0", "0", 690000000, "s.ts", with(t2, { { "stream_id", "0" }, { "signal_strength", "41000" },
            { "signal_dbm", "-48.5" }, { "cnr_db", "27.25" } }))
        .add_transponder("P1", "0", 690000000, "s.ts", with(t2, { { "stream_id", "1" }, { "signal_strength", "42000" },
            { "constellation", "QAM_64" } }))
        .add_transponder("Narrow", "0", 226500000, "s.ts", with(t2, { { "bandwidth", "BANDWIDTH_1_712_MHZ" },
            { "signal_strength", "43000" } }))
        .add_transponder("T", "0;2", 578000000, "s.ts", { { "signal_strength", "44000" }, { "lock_delay_ms", "10" } })
        .add_transponder("S2", "1", 11954000, "s.ts", with(s2, { { "polarisation", "H" }, { "modulation", "PSK_8" },
            { "rolloff", "ROLLOFF_20" }, { "pilot", "PILOT_ON" }, { "signal_strength", "45000" } }))
        .add_transponder("MIS", "1", 11720000, "s.ts", with(s2, { { "polarisation", "V" },
            { "modulation", "APSK_16" }, { "stream_id", "5" }, { "signal_strength", "46000" } }))
        .add_transponder("Scrambled", "1", 11919000, "s.ts", with(s2, { { "polarisation", "V" },
            { "modulation", "PSK_8" }, { "stream_id", "1" }, { "scrambling_sequence_index", "8" },
            { "signal_strength", "47000" } })),
        { { "s.ts", pat_stream() } });
}

std::vector<dtv_property> terrestrial_tuning(uint32_t system, uint32_t frequency, uint32_t bandwidth,
    uint32_t stream_id = NO_STREAM_ID_FILTER)
{
    return { property(DTV_CLEAR), property(DTV_DELIVERY_SYSTEM, system), property(DTV_FREQUENCY, frequency),
        property(DTV_BANDWIDTH_HZ, bandwidth), property(DTV_STREAM_ID, stream_id), property(DTV_TUNE) };
}

// Through a universal LNB: 18 V horizontal, 13 V vertical; the high band's tone above 11.7 GHz.
std::vector<dtv_property> satellite_tuning(uint32_t system, uint32_t frequency, char polarisation,
    uint32_t modulation, uint32_t stream_id = NO_STREAM_ID_FILTER, uint32_t scrambling = 0)
{
    bool high = frequency >= 11700000;
    return { property(DTV_CLEAR), property(DTV_DELIVERY_SYSTEM, system),
        property(DTV_VOLTAGE, polarisation == 'H' ? SEC_VOLTAGE_18 : SEC_VOLTAGE_13),
        property(DTV_TONE, high ? SEC_TONE_ON : SEC_TONE_OFF),
        property(DTV_FREQUENCY, frequency - (high ? 10600000 : 9750000)), property(DTV_SYMBOL_RATE, 27500000),
        property(DTV_MODULATION, modulation), property(DTV_STREAM_ID, stream_id),
        property(DTV_SCRAMBLING_SEQUENCE_INDEX, scrambling), property(DTV_TUNE) };
}

uint16_t strength_after(int frontend)
{
    if (!wait_for_lock(frontend, 300))
    {
        return 0;
    }
    uint16_t strength = 0;
    EXPECT_EQ(0, ioctl(frontend, FE_READ_SIGNAL_STRENGTH, &strength));
    return strength;
}

}

// The tuner locks only on a multiplex of the delivery system asked for
// (DVB-T2 tuned as DVB-T is noise, as on air), of the asked input stream,
// and for DVB-S2 of the asked constellation and scrambling code.
TEST(VirtualDvbProperties, SecondGenerationLocksOnItsSystemConstellationAndStream)
{
    VirtualAdapter adapter = second_generation();
    struct Case
    {
        const char* what;
        int adapter;
        std::vector<dtv_property> tuning;
        uint16_t strength;  // of the multiplex that locks, 0: none
    } cases[] = {
        { "T2 PLP 0", 0, terrestrial_tuning(SYS_DVBT2, 690000000, 8000000, 0), 41000 },
        { "T2 PLP 1", 0, terrestrial_tuning(SYS_DVBT2, 690000000, 8000000, 1), 42000 },
        { "T2 without a PLP: the first", 0, terrestrial_tuning(SYS_DVBT2, 690000000, 8000000), 41000 },
        { "T2 PLP not carried", 0, terrestrial_tuning(SYS_DVBT2, 690000000, 8000000, 2), 0 },
        { "T2 tuned as DVB-T", 0, terrestrial_tuning(SYS_DVBT, 690000000, 8000000), 0 },
        { "T2 at 1.712 MHz", 0, terrestrial_tuning(SYS_DVBT2, 226500000, 1712000), 43000 },
        { "T2 narrow multiplex at 8 MHz", 0, terrestrial_tuning(SYS_DVBT2, 226500000, 8000000), 0 },
        { "DVB-T on the T2 tuner", 0, terrestrial_tuning(SYS_DVBT, 578000000, 8000000), 44000 },
        { "DVB-T tuned as DVB-T2", 0, terrestrial_tuning(SYS_DVBT2, 578000000, 8000000), 0 },
        { "S2 8PSK", 1, satellite_tuning(SYS_DVBS2, 11954000, 'H', PSK_8), 45000 },
        { "S2 tuned as DVB-S", 1, satellite_tuning(SYS_DVBS, 11954000, 'H', QPSK), 0 },
        { "S2 tuned as QPSK", 1, satellite_tuning(SYS_DVBS2, 11954000, 'H', QPSK), 0 },
        { "S2 input stream 5", 1, satellite_tuning(SYS_DVBS2, 11720000, 'V', APSK_16, 5), 46000 },
        { "S2 input stream not carried", 1, satellite_tuning(SYS_DVBS2, 11720000, 'V', APSK_16, 6), 0 },
        { "S2 with its scrambling code", 1, satellite_tuning(SYS_DVBS2, 11919000, 'V', PSK_8, 1, 8), 47000 },
        { "S2 with the default code", 1, satellite_tuning(SYS_DVBS2, 11919000, 'V', PSK_8, 1), 0 },
        { "S2 with another code", 1, satellite_tuning(SYS_DVBS2, 11919000, 'V', PSK_8, 1, 131070), 0 },
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fd frontend(adapter.get_device(c.adapter, "frontend0"), O_RDWR | O_NONBLOCK);
        ASSERT_EQ(0, properties(frontend, FE_SET_PROPERTY, c.tuning));
        EXPECT_EQ(c.strength, strength_after(frontend));
    }
    // Legacy calls tune the first generation: DVB-T, whatever was set before.
    Fd frontend(adapter.get_device(0, "frontend0"), O_RDWR | O_NONBLOCK);
    std::vector<dtv_property> t2 = { property(DTV_DELIVERY_SYSTEM, SYS_DVBT2) };
    ASSERT_EQ(0, properties(frontend, FE_SET_PROPERTY, t2));
    ASSERT_EQ(0, tune(frontend, 690000000, terrestrial(BANDWIDTH_8_MHZ)));
    EXPECT_EQ(0, strength_after(frontend));
    ASSERT_EQ(0, tune(frontend, 578000000, terrestrial(BANDWIDTH_8_MHZ)));
    EXPECT_EQ(44000, strength_after(frontend));
    // A first-generation tuner has no DVB-T2 to select.
    Fd first(adapter.get_device(2, "frontend0"), O_RDWR | O_NONBLOCK);
    EXPECT_EQ(EINVAL, properties(first, FE_SET_PROPERTY, t2));
}

// What the tuners say they can do, and what a lock found: the multiplex's
// own parameters, whatever the request left open or got wrong, and the
// statistics in decibels where the multiplex gives them.
TEST(VirtualDvbProperties, SecondGenerationReportsWhatItCanAndWhatItFound)
{
    VirtualAdapter adapter = second_generation();
    struct Case
    {
        int adapter;
        int type;
        std::vector<fe_delivery_system_t> systems;
    } kinds[] = { { 0, FE_OFDM, { SYS_DVBT, SYS_DVBT2 } }, { 1, FE_QPSK, { SYS_DVBS, SYS_DVBS2 } },
        { 2, FE_OFDM, { SYS_DVBT } } };
    for (const Case& k : kinds)
    {
        SCOPED_TRACE(k.adapter);
        Fd frontend(adapter.get_device(k.adapter, "frontend0"), O_RDONLY);
        dvb_frontend_info info {};
        ASSERT_EQ(0, ioctl(frontend, FE_GET_INFO, &info));
        EXPECT_EQ(k.type, (int)info.type);
        EXPECT_EQ(k.systems.size() > 1, (info.caps & FE_CAN_2G_MODULATION) != 0);
        std::vector<dtv_property> list = { property(DTV_ENUM_DELSYS) };
        ASSERT_EQ(0, properties(frontend, FE_GET_PROPERTY, list));
        std::vector<fe_delivery_system_t> systems;
        for (uint32_t i = 0; i < list[0].u.buffer.len; i++)
        {
            systems.push_back(fe_delivery_system_t(list[0].u.buffer.data[i]));
        }
        EXPECT_EQ(k.systems, systems);
    }

    Fd t2(adapter.get_device(0, "frontend0"), O_RDWR | O_NONBLOCK);
    std::vector<dtv_property> tuning = terrestrial_tuning(SYS_DVBT2, 690000000, 8000000, 0);
    tuning.insert(tuning.end() - 1, { property(DTV_GUARD_INTERVAL, GUARD_INTERVAL_1_128),
        property(DTV_MODULATION, QAM_16) });
    ASSERT_EQ(0, properties(t2, FE_SET_PROPERTY, tuning));
    ASSERT_TRUE(wait_for_lock(t2));
    std::vector<std::pair<uint32_t, uint32_t>> expected = { { DTV_DELIVERY_SYSTEM, SYS_DVBT2 },
        { DTV_BANDWIDTH_HZ, 8000000 }, { DTV_TRANSMISSION_MODE, TRANSMISSION_MODE_32K },
        { DTV_GUARD_INTERVAL, GUARD_INTERVAL_19_256 }, { DTV_MODULATION, QAM_256 }, { DTV_CODE_RATE_HP, FEC_2_3 },
        { DTV_STREAM_ID, 0 } };
    for (const auto& entry : expected)
    {
        EXPECT_EQ(entry.second, get_one(t2, entry.first)) << "property " << entry.first;
    }
    std::vector<dtv_property> statistics = { property(DTV_STAT_SIGNAL_STRENGTH), property(DTV_STAT_CNR) };
    ASSERT_EQ(0, properties(t2, FE_GET_PROPERTY, statistics));
    EXPECT_EQ(FE_SCALE_DECIBEL, statistics[0].u.st.stat[0].scale);
    EXPECT_EQ(-48500, statistics[0].u.st.stat[0].svalue);
    EXPECT_EQ(FE_SCALE_DECIBEL, statistics[1].u.st.stat[0].scale);
    EXPECT_EQ(27250, statistics[1].u.st.stat[0].svalue);

    Fd s2(adapter.get_device(1, "frontend0"), O_RDWR | O_NONBLOCK);
    tuning = satellite_tuning(SYS_DVBS2, 11954000, 'H', PSK_8);
    ASSERT_EQ(0, properties(s2, FE_SET_PROPERTY, tuning));
    ASSERT_TRUE(wait_for_lock(s2));
    expected = { { DTV_DELIVERY_SYSTEM, SYS_DVBS2 }, { DTV_MODULATION, PSK_8 }, { DTV_ROLLOFF, ROLLOFF_20 },
        { DTV_PILOT, PILOT_ON }, { DTV_INNER_FEC, FEC_2_3 }, { DTV_STREAM_ID, NO_STREAM_ID_FILTER },
        { DTV_SCRAMBLING_SEQUENCE_INDEX, 0 } };
    for (const auto& entry : expected)
    {
        EXPECT_EQ(entry.second, get_one(s2, entry.first)) << "property " << entry.first;
    }
    statistics = { property(DTV_STAT_SIGNAL_STRENGTH) };
    ASSERT_EQ(0, properties(s2, FE_GET_PROPERTY, statistics));
    EXPECT_EQ(FE_SCALE_RELATIVE, statistics[0].u.st.stat[0].scale);
    EXPECT_EQ(45000u, statistics[0].u.st.stat[0].uvalue);
}

TEST(VirtualDvbProperties, RefusedAsTheKernelRefusesThem)
{
    VirtualAdapter adapter = four_systems();
    Fd reader(adapter.get_device(0, "frontend0"), O_RDONLY);
    Fd writer(adapter.get_device(0, "frontend0"), O_RDWR);
    std::vector<dtv_property> none;
    std::vector<dtv_property> too_many(DTV_IOCTL_MAX_MSGS + 1, property(DTV_API_VERSION));
    std::vector<dtv_property> tune = { property(DTV_TUNE) };
    std::vector<dtv_property> unknown = { property(DTV_MAX_COMMAND + 1) };
    std::vector<dtv_property> satellite = { property(DTV_DELIVERY_SYSTEM, SYS_DVBS) };
    std::vector<dtv_property> all(DTV_IOCTL_MAX_MSGS, property(DTV_API_VERSION));
    struct Case
    {
        const char* what;
        int fd;
        unsigned long request;
        std::vector<dtv_property>* list;
        int error;
    } cases[] = {
        { "no property", writer, FE_GET_PROPERTY, &none, EINVAL },
        { "more than the kernel takes", writer, FE_GET_PROPERTY, &too_many, EINVAL },
        { "as many as it takes", writer, FE_GET_PROPERTY, &all, 0 },
        { "setting on a read-only open", reader, FE_SET_PROPERTY, &tune, EPERM },
        { "reading on a read-only open", reader, FE_GET_PROPERTY, &all, 0 },
        { "an unknown command", writer, FE_GET_PROPERTY, &unknown, EINVAL },
        { "a system the frontend lacks", writer, FE_SET_PROPERTY, &satellite, EINVAL },
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error, properties(c.fd, c.request, *c.list));
    }
    // A character device is left to its driver.
    Fd null("/dev/null", O_RDWR);
    EXPECT_EQ(ENOTTY, properties(null, FE_GET_PROPERTY, all));
}

// What libudev and libdvbv5 read in the launcher's private view.
TEST(VirtualDvbProperties, LauncherShowsTheAdaptersWhereClientsLook)
{
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "the private mount namespace needs root";
    }
    VirtualAdapter adapter = four_systems();
    int status = 0;
    std::string output = command_output(virtual_dvb_program() + " run --root " + adapter.get_root()
            + " -- sh -c 'ls /dev/dvb/adapter3; cat /sys/class/dvb/dvb3.frontend0/uevent;"
              " readlink /sys/class/dvb/dvb3.dvr0/subsystem; echo \"$LD_PRELOAD\"'",
        status);
    EXPECT_EQ(0, status) << output;
    EXPECT_EQ("demux0\ndvr0\nfrontend0\n"
              "DEVNAME=dvb/adapter3/frontend0\nDVB_ADAPTER_NUM=3\nDVB_DEVICE_TYPE=frontend\nDVB_DEVICE_NUM=0\n"
              "../../dvb\n" QUIVA_BINARY_DIR "/tools/virtual-dvb/libquiva-virtual-dvb-preload.so\n",
        output);
    // Nothing of it outside.
    struct stat outside;
    EXPECT_NE(0, stat("/sys/class/dvb/dvb3.frontend0", &outside));
}

// Clients that refuse root (VLC) get the private view built as root and
// then run as the user asked for, with that user's environment.
TEST(VirtualDvbProperties, LauncherRunsTheClientAsAnotherUser)
{
    if (geteuid() != 0)
    {
        GTEST_SKIP() << "only root can become another user";
    }
    VirtualAdapter adapter = four_systems();
    int status = 0;
    std::string output = command_output(virtual_dvb_program() + " run --user nobody --root " + adapter.get_root()
            + " -- sh -c 'id -u; id -g; echo \"$HOME $USER\"; exec 3</dev/dvb/adapter0/frontend0 && echo opened'",
        status);
    EXPECT_EQ(0, status) << output;
    EXPECT_EQ("65534\n65534\n/nonexistent nobody\nopened\n", output);
    output = command_output(virtual_dvb_program() + " run --user no-such-user --root " + adapter.get_root()
        + " -- true", status);
    EXPECT_NE(0, status);
    EXPECT_NE(std::string::npos, output.find("no user 'no-such-user'")) << output;
}

// Without root there is no private view: the launcher says so and still
// gives the client the property ioctls.
TEST(VirtualDvbProperties, LauncherWithoutRootSaysWhatItMisses)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
    {
        GTEST_SKIP() << "needs root and setpriv to become another user";
    }
    VirtualAdapter adapter = four_systems();
    chmod(adapter.get_folder().c_str(), 0755);  // mkdtemp made it ours alone
    int status = 0;
    std::string output = command_output("setpriv --reuid=65534 --regid=65534 --clear-groups " + virtual_dvb_program()
            + " run --root " + adapter.get_root() + " -- sh -c 'echo \"$LD_PRELOAD\"'",
        status);
    EXPECT_EQ(0, status) << output;
    EXPECT_NE(std::string::npos, output.find("not root")) << output;
    EXPECT_NE(std::string::npos, output.find("need a private mount namespace")) << output;
    EXPECT_NE(std::string::npos,
        output.find(QUIVA_BINARY_DIR "/tools/virtual-dvb/libquiva-virtual-dvb-preload.so\n")) << output;
}

TEST(VirtualDvbProperties, LauncherNeedsAMountedAdapterAndACommand)
{
    char empty[] = "/tmp/quiva-empty-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(empty));
    struct Case
    {
        const char* what;
        std::string arguments;
        int status;
    } cases[] = {
        { "no command", std::string(" run --root ") + empty + " --", 2 },
        { "no adapters there", std::string(" run --root ") + empty + " -- true", 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        int status = system((virtual_dvb_program() + c.arguments + " 2>/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(c.status, WEXITSTATUS(status));
    }
    rmdir(empty);
}
