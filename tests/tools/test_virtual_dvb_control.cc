#include "test_virtual_dvb_helpers.h"

#include <fstream>
#include <map>
#include <thread>

namespace
{

// One PAT section per packet, so that each damaged packet shows.
Bytes pat_stream(uint8_t version, size_t packets = 20)
{
    TransportStreamBuilder builder;
    for (size_t i = 0; i < packets; i++)
    {
        builder.add_section(0, make_pat(1, { { 1, 0x100 } }, version));
    }
    return builder.get_bytes();
}

bool crc_ok(const uint8_t* packet)
{
    const uint8_t* section = packet + 5;
    size_t length = 3 + (((section[1] & 0x0F) << 8) | section[2]);
    return length <= 183 && make_section(section[0], (section[3] << 8) | section[4], (section[5] >> 1) & 0x1F,
        Bytes(section + 8, section + length - 4)) == Bytes(section, section + length);
}

}

TEST(VirtualDvbControl, LockCommandsStopAndRestartTheStream)
{
    TunedAdapter tuned(pat_stream(0), 1000000);
    Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY | O_NONBLOCK);
    Fd tap(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(tap, 0));
    ASSERT_FALSE(read_after_poll(dvr, 188).empty());
    dvb_frontend_event event;
    while (ioctl(tuned.frontend, FE_GET_EVENT, &event) == 0)
    {
    }

    tuned.adapter.control("lock 0 off");
    EXPECT_FALSE(read_status(tuned.frontend) & FE_HAS_LOCK);
    ASSERT_EQ(0, ioctl(tuned.frontend, FE_GET_EVENT, &event));
    EXPECT_FALSE(event.status & FE_HAS_LOCK);
    Bytes data(188 * 1024);
    while (::read(dvr, data.data(), data.size()) > 0)
    {
    }
    EXPECT_FALSE(wait_readable(dvr, 300));

    tuned.adapter.control("lock 0 on");
    EXPECT_TRUE(read_status(tuned.frontend) & FE_HAS_LOCK);
    ASSERT_EQ(0, ioctl(tuned.frontend, FE_GET_EVENT, &event));
    EXPECT_TRUE(event.status & FE_HAS_LOCK);
    EXPECT_FALSE(read_after_poll(dvr, 188).empty());
}

TEST(VirtualDvbControl, UnreadEventsOverflowKeepingTheNewest)
{
    TunedAdapter tuned(pat_stream(0));
    for (int i = 0; i < 6; i++)
    {
        tuned.adapter.control("lock 0 off");
        tuned.adapter.control("lock 0 on");
    }
    tuned.adapter.control("lock 0 off");
    dvb_frontend_event event;
    EXPECT_EQ(EOVERFLOW, error_of(ioctl(tuned.frontend, FE_GET_EVENT, &event)));
    int events = 0;
    while (ioctl(tuned.frontend, FE_GET_EVENT, &event) == 0)
    {
        events++;
    }
    EXPECT_EQ(7, events);  // dvb_frontend's ring of 8 keeps one slot free
    EXPECT_FALSE(event.status & FE_HAS_LOCK);  // the last change is the one kept
}

TEST(VirtualDvbControl, SignalCommandSetsTheStrength)
{
    TunedAdapter tuned(pat_stream(0));
    tuned.adapter.control("signal 0 30000");
    uint16_t strength = 0;
    ASSERT_EQ(0, ioctl(tuned.frontend, FE_READ_SIGNAL_STRENGTH, &strength));
    EXPECT_EQ(30000, strength);
}

TEST(VirtualDvbControl, CorruptCommandDamagesTheGivenShare)
{
    TunedAdapter tuned(pat_stream(0), 2000000);
    Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY);
    Fd tap(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(tap, 0));
    tuned.adapter.control("corrupt 0 50");
    Bytes data(188 * 400);
    ::read(dvr, data.data(), data.size());  // what was buffered before the command
    ASSERT_EQ((ssize_t)data.size(), ::read(dvr, data.data(), data.size()));
    size_t counter_errors = 0, crc_errors = 0;
    for (size_t offset = 188; offset < data.size(); offset += 188)
    {
        counter_errors += ((data[offset - 188 + 3] + 1) & 0x0F) != (data[offset + 3] & 0x0F);
        crc_errors += !crc_ok(&data[offset]);
    }
    // Half the packets: every other one a counter error (seen twice, going
    // wrong and coming back), the others a CRC error.
    EXPECT_NEAR(200, counter_errors, 8);
    EXPECT_NEAR(100, crc_errors, 4);
    uint32_t uncorrected = 0;
    ASSERT_EQ(0, ioctl(tuned.frontend, FE_READ_UNCORRECTED_BLOCKS, &uncorrected));
    EXPECT_GE(uncorrected, 200u);

    tuned.adapter.control("corrupt 0 0");
    ::read(dvr, data.data(), data.size());
    ASSERT_EQ((ssize_t)data.size(), ::read(dvr, data.data(), data.size()));
    for (size_t offset = 0; offset < data.size(); offset += 188)
    {
        ASSERT_TRUE(crc_ok(&data[offset])) << "packet " << offset / 188;
    }
}

TEST(VirtualDvbControl, StopPidAndSwitchChangeWhatIsOnAir)
{
    TunedAdapter tuned(pat_stream(3), 1000000);
    tuned.adapter.write_file("v4.ts", pat_stream(4));
    Fd pat(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, set_section_filter(pat, 0, 0x00, 0xFF, DMX_CHECK_CRC | DMX_IMMEDIATE_START));
    Bytes section = read_after_poll(pat, 4096);
    ASSERT_FALSE(section.empty());
    EXPECT_EQ(3, (section[5] >> 1) & 0x1F);

    tuned.adapter.control("stop-pid 0 0");
    Bytes data(4096);
    while (::read(pat, data.data(), data.size()) > 0)
    {
    }
    EXPECT_FALSE(wait_readable(pat, 300));
    tuned.adapter.control("start-pid 0 0");
    EXPECT_FALSE(read_after_poll(pat, 4096).empty());

    tuned.adapter.control("switch T1 v4.ts");
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int version = -1;
    while (version != 4 && std::chrono::steady_clock::now() < end)
    {
        section = read_after_poll(pat, 4096, 500);
        version = section.empty() ? -1 : (section[5] >> 1) & 0x1F;
    }
    EXPECT_EQ(4, version);
}

TEST(VirtualDvbControl, BadCommandsAreRefusedAndEveryCommandIsLogged)
{
    TunedAdapter tuned(pat_stream(0));
    const char* refused[] = { "lock 0 maybe", "lock 7 off", "signal 0 70000", "corrupt 0 101", "stop-pid 0 8192",
        "switch T9 x.ts", "switch T1 missing.ts", "dance 0 1", "lock 0" };
    for (const char* command : refused)
    {
        SCOPED_TRACE(command);
        EXPECT_THROW(tuned.adapter.control(command), std::runtime_error);
    }
    tuned.adapter.control("signal 0 1234");
    std::string log = tuned.adapter.get_log();
    for (const char* command : refused)
    {
        EXPECT_NE(std::string::npos, log.find(std::string("Control: ") + command)) << command;
    }
    EXPECT_NE(std::string::npos, log.find("Control: signal 0 1234"));
}

TEST(VirtualDvbUnmount, OpenFilesGetErrorsNotAHang)
{
    TunedAdapter tuned(pat_stream(0));
    Fd demux(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_section_filter(demux, 0x300, 0x42, 0xFF));  // nothing ever comes
    Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY);
    int blocked_result = 0, blocked_error = 0;
    std::thread reader([&] {
        uint8_t byte;
        blocked_result = (int)::read(demux, &byte, 1);
        blocked_error = errno;
    });
    usleep(200000);
    std::string root = tuned.adapter.get_root();
    tuned.adapter.unmount();
    reader.join();
    EXPECT_EQ(-1, blocked_result);
    EXPECT_NE(0, blocked_error);
    fe_status_t status;
    EXPECT_EQ(-1, ioctl(tuned.frontend, FE_READ_STATUS, &status));
    uint8_t byte;
    EXPECT_EQ(-1, ::read(dvr, &byte, 1));
    EXPECT_FALSE(tuned.adapter.is_mounted());
    std::ifstream mounts("/proc/self/mountinfo");
    std::string text((std::istreambuf_iterator<char>(mounts)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string::npos, text.find(root + " "));
}
