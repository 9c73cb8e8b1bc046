// --fast: dvr0 at the speed of its reader, without starving the demux or
// burning a core while the reader is away.
#include "test_virtual_dvb_helpers.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{

// A PAT in every tenth packet, the rest video on 0x100.
Bytes pat_and_video()
{
    TransportStreamBuilder builder;
    for (int i = 0; i < 200; i++)
    {
        if (i % 10 == 0)
        {
            builder.add_section(0, make_pat(1, { { 1, 0x100 } }));
        }
        builder.add_payload(0x100, (uint8_t)i);
    }
    return builder.get_bytes();
}

// User and system time the process has used, from /proc/PID/stat.
double cpu_seconds_of(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t end = text.rfind(')');
    unsigned long user = 0, system = 0;
    EXPECT_NE(std::string::npos, end);
    EXPECT_EQ(2, sscanf(text.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
        &system));
    return (double)(user + system) / sysconf(_SC_CLK_TCK);
}

}

// The frontend thread of a client stops reading dvr0 to set up a stream and
// reads the PAT meanwhile: the demux goes on at the stream's rate, and dvr0
// overflows as the kernel's does.
TEST(VirtualDvbFast, SectionFiltersGoOnWhileDvrIsNotRead)
{
    const uint64_t rate = 20000000;
    TunedAdapter tuned(pat_and_video(), rate, true);
    Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY | O_NONBLOCK);
    Fd all(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(all, DemuxAllPids));
    EXPECT_GT(bytes_read_within(dvr, 300), 300 * rate / 8 / 1000);  // faster than the clock

    usleep(1500000);  // 20 Mbit/s fills the rest of dvr0 within a second
    Fd pat(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, set_section_filter(pat, 0, 0x00, 0xFF, DMX_IMMEDIATE_START | DMX_CHECK_CRC, 1000));
    for (int i = 0; i < 3; i++)
    {
        Bytes section = read_after_poll(pat, 4096, 1000);
        ASSERT_EQ(make_pat(1, { { 1, 0x100 } }), section) << "section " << i;
    }
    Bytes data(188 * 64);
    EXPECT_EQ(EOVERFLOW, error_of(::read(dvr, data.data(), data.size())));
    EXPECT_GT(bytes_read_within(dvr, 300), 300 * rate / 8 / 1000);  // and fast again
}

// Fast mode runs ahead of the stream's clock; when the client then stops its
// TS filters (a channel change) the clock must not count backwards into a
// delivery without end, with the tool deaf to requests and signals.
TEST(VirtualDvbFast, StoppingTheTapAfterAFastReadLeavesTheToolIdle)
{
    TunedAdapter tuned(pat_and_video(), 2000000, true);
    pid_t pid = tuned.adapter.get_pid();
    Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY);
    Fd all(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(all, DemuxAllPids));
    std::thread reader([&dvr] {
        Bytes data(188 * 348);
        while (::read(dvr, data.data(), data.size()) > 0)
        {
        }
    });
    usleep(500000);
    EXPECT_EQ(0, error_of(ioctl(all, DMX_STOP)));
    double start = cpu_seconds_of(pid);
    usleep(1000000);
    double idle = cpu_seconds_of(pid) - start;
    EXPECT_LT(idle, 0.25) << "CPU seconds in one idle second";
    if (idle >= 0.25)
    {
        kill(pid, SIGKILL);  // a spinning tool would hang every close() below
    }
    else
    {
        // Still serving: the demux goes on at the stream's rate.
        Fd pat(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
        ASSERT_EQ(0, set_section_filter(pat, 0, 0x00, 0xFF, DMX_IMMEDIATE_START, 1000));
        EXPECT_EQ(make_pat(1, { { 1, 0x100 } }), read_after_poll(pat, 4096, 1000));
    }
    tuned.adapter.unmount();  // ends the blocked read
    reader.join();
}

// Fast mode's cost limit counts the packets dvr0 did not take; two TS
// filters on every PID still put each packet into dvr0 once, and the
// second filter must not make the filling stop.
TEST(VirtualDvbFast, TwoTapsOnEveryPidStayFast)
{
    const uint64_t rate = 2000000;
    TunedAdapter tuned(pat_and_video(), rate, true);
    Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY | O_NONBLOCK);
    Fd first(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    Fd second(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(first, DemuxAllPids));
    ASSERT_EQ(0, set_tap_filter(second, DemuxAllPids));
    usleep(100000);
    EXPECT_GT(bytes_read_within(dvr, 1000), 10 * 2 * rate / 8);
}
