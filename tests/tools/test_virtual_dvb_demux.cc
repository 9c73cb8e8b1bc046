#include "test_virtual_dvb_helpers.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <memory>

namespace
{

const uint16_t EIT_PID = 0x12;

Bytes eit(uint8_t table_id, uint16_t service, uint8_t fill, size_t length = 20)
{
    return make_section(table_id, service, 1, Bytes(length, fill));
}

// got must be the repeating sequence expected, entered at any point: the
// stream has been on the air since the lock.
template <typename T> void expect_cycle(const std::vector<T>& expected, const std::vector<T>& got)
{
    ASSERT_FALSE(got.empty());
    size_t first = std::find(expected.begin(), expected.end(), got[0]) - expected.begin();
    ASSERT_LT(first, expected.size());
    for (size_t i = 0; i < got.size(); i++)
    {
        EXPECT_EQ(expected[(first + i) % expected.size()], got[i]) << "item " << i;
    }
}

// The sections a filter lets through, read one by one.
std::vector<Bytes> read_sections(int fd, size_t count, int timeout_ms = 2000)
{
    std::vector<Bytes> sections;
    while (sections.size() < count)
    {
        Bytes section = read_after_poll(fd, 4096, timeout_ms);
        if (section.empty())
        {
            break;
        }
        sections.push_back(section);
    }
    return sections;
}

struct EitStream
{
    EitStream()
    {
        TransportStreamBuilder builder;
        builder.add_section(0, make_pat(1, { { 1, 0x100 } }));
        builder.add_section(EIT_PID, eit(0x4E, 1, 0x11));
        builder.add_section(EIT_PID, eit(0x4F, 2, 0x22));
        builder.add_section(EIT_PID, eit(0x50, 1, 0x33));
        builder.add_section(EIT_PID, eit(0x61, 3, 0x44));
        Bytes bad = eit(0x4E, 9, 0x55);
        bad[10] ^= 1;  // CRC no longer matches
        builder.add_section(EIT_PID, bad);
        builder.add_section(EIT_PID, make_short_section(0x70, { 1, 2, 3, 4, 5 }));
        builder.add_null_packets(4);
        bytes = builder.get_bytes();
    }
    Bytes bytes;
};

}

TEST(VirtualDvbDemux, SectionFiltersMatchTableIdMaskModeAndCrc)
{
    TunedAdapter tuned(EitStream().bytes);
    struct Case
    {
        const char* what;
        uint8_t table_id, mask, mode;
        uint8_t extension_high, extension_low, extension_mask;
        uint32_t flags;
        std::vector<uint8_t> expected_tables;  // in stream order, one loop
    } cases[] = {
        { "exact table", 0x4E, 0xFF, 0, 0, 0, 0, DMX_CHECK_CRC, { 0x4E } },
        { "exact table without CRC check", 0x4E, 0xFF, 0, 0, 0, 0, 0, { 0x4E, 0x4E } },
        { "present/following pair", 0x4E, 0xFE, 0, 0, 0, 0, DMX_CHECK_CRC, { 0x4E, 0x4F } },
        { "schedule range", 0x50, 0xF0, 0, 0, 0, 0, DMX_CHECK_CRC, { 0x50 } },
        { "any table", 0, 0, 0, 0, 0, 0, DMX_CHECK_CRC, { 0x4E, 0x4F, 0x50, 0x61, 0x70 } },
        { "service id 1 in bytes 3 and 4", 0, 0, 0, 0x00, 0x01, 0xFF, DMX_CHECK_CRC, { 0x4E, 0x50 } },
        { "all but 0x4E (negative mode)", 0x4E, 0xFF, 0xFF, 0, 0, 0, DMX_CHECK_CRC, { 0x4F, 0x50, 0x61, 0x70 } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fd demux(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
        dmx_sct_filter_params params {};
        params.pid = EIT_PID;
        params.filter.filter[0] = c.table_id;
        params.filter.mask[0] = c.mask;
        params.filter.mode[0] = c.mode;
        params.filter.filter[1] = c.extension_high;
        params.filter.filter[2] = c.extension_low;
        params.filter.mask[1] = c.extension_mask;
        params.filter.mask[2] = c.extension_mask;
        params.flags = c.flags | DMX_IMMEDIATE_START;
        ASSERT_EQ(0, error_of(ioctl(demux, DMX_SET_FILTER, &params)));
        // Two loops of the stream; compare the second full loop.
        std::vector<Bytes> sections = read_sections(demux, c.expected_tables.size() * 2);
        ASSERT_EQ(c.expected_tables.size() * 2, sections.size());
        std::vector<uint8_t> tables;
        for (const Bytes& section : sections)
        {
            tables.push_back(section[0]);
            EXPECT_EQ(3u + (((section[1] & 0x0F) << 8) | section[2]), section.size());
        }
        expect_cycle(c.expected_tables, tables);
    }
}

TEST(VirtualDvbDemux, SectionsAreReassembledAcrossAndWithinPackets)
{
    std::vector<Bytes> sections = { eit(0x4E, 1, 0x01, 10), eit(0x4E, 2, 0x02, 30), eit(0x4E, 3, 0x03, 1000),
        eit(0x4E, 4, 0x04, 5), eit(0x4E, 5, 0x05, 170), eit(0x4E, 6, 0x06, 4000) };
    TransportStreamBuilder builder;
    builder.add_packed_sections(EIT_PID, sections).add_null_packets(3);
    TunedAdapter tuned(builder.get_bytes());
    Fd demux(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, set_section_filter(demux, EIT_PID, 0x4E, 0xFF, DMX_CHECK_CRC | DMX_IMMEDIATE_START));
    // Whatever section comes first, the following ones keep the stream order.
    std::vector<Bytes> got = read_sections(demux, sections.size() + 1);
    ASSERT_EQ(sections.size() + 1, got.size());
    expect_cycle(sections, got);
}

TEST(VirtualDvbDemux, LoopPointJoinsNoSections)
{
    // The file ends with the first packet of a section and begins with the
    // middle of another: looping must not glue them into one.
    Bytes head = { 0x47, 0x00, EIT_PID, 0x10 };
    head.resize(188, 0x99);
    Bytes whole = eit(0x4E, 1, 0x01, 40);
    TransportStreamBuilder cut;
    cut.add_section(EIT_PID, eit(0x4E, 2, 0x02, 300 - 12));
    Bytes tail(cut.get_bytes().begin(), cut.get_bytes().begin() + 188);
    TransportStreamBuilder builder;
    builder.add_raw(head).add_section(EIT_PID, whole).add_raw(tail).add_null_packets(2);
    TunedAdapter tuned(builder.get_bytes(), 188 * 8 * 500);
    Fd demux(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, set_section_filter(demux, EIT_PID, 0x4E, 0xFF));  // no CRC check
    std::vector<Bytes> sections = read_sections(demux, 10);
    ASSERT_EQ(10u, sections.size());
    for (const Bytes& section : sections)
    {
        EXPECT_EQ(whole, section);
    }
}

TEST(VirtualDvbDemux, BufferSizeCanOnlyChangeWhileStopped)
{
    TunedAdapter tuned(EitStream().bytes);
    Fd demux(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, set_section_filter(demux, EIT_PID, 0x4E, 0xFF));
    EXPECT_EQ(EBUSY, error_of(ioctl(demux, DMX_SET_BUFFER_SIZE, 65536)));
    ASSERT_TRUE(wait_readable(demux, 2000));
    EXPECT_EQ(0, error_of(ioctl(demux, DMX_STOP)));
    uint8_t byte;
    EXPECT_EQ(EWOULDBLOCK, error_of(::read(demux, &byte, 1)));  // stopping flushed the buffer
    EXPECT_EQ(0, error_of(ioctl(demux, DMX_SET_BUFFER_SIZE, 65536)));
    EXPECT_EQ(0, error_of(ioctl(demux, DMX_START)));
    EXPECT_FALSE(read_after_poll(demux, 4096).empty());
    Fd unset(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    EXPECT_EQ(EINVAL, error_of(ioctl(unset, DMX_START)));
    EXPECT_EQ(0, ::read(unset, &byte, 1));  // no buffer yet: end of file, as the kernel says
}

TEST(VirtualDvbDemux, ReadsKeepSectionBoundaries)
{
    Bytes first = eit(0x4E, 1, 0x01, 40);
    Bytes second = eit(0x4E, 2, 0x02, 60);
    TransportStreamBuilder builder;
    builder.add_packed_sections(EIT_PID, { first, second }).add_null_packets(200);
    TunedAdapter tuned(builder.get_bytes(), 400000);
    Fd demux(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_section_filter(demux, EIT_PID, 0x4E, 0xFF));
    // Blocking reads: 3 header bytes, then the rest, then a large read that
    // stops at the end of the next section although more is buffered.
    Bytes header(3), rest(4096), whole(4096);
    ASSERT_EQ(3, ::read(demux, header.data(), 3));
    ssize_t rest_length = ::read(demux, rest.data(), rest.size());
    ASSERT_GT(rest_length, 0);
    rest.resize(rest_length);
    header.insert(header.end(), rest.begin(), rest.end());
    usleep(50000);
    ssize_t whole_length = ::read(demux, whole.data(), whole.size());
    ASSERT_GT(whole_length, 0);
    whole.resize(whole_length);
    EXPECT_TRUE((header == first && whole == second) || (header == second && whole == first));
    // A read of one byte at a time still yields the next section whole.
    Bytes bytewise;
    for (size_t i = 0; i < 3 + 2; i++)
    {
        uint8_t byte = 0;
        ASSERT_EQ(1, ::read(demux, &byte, 1));
        bytewise.push_back(byte);
    }
    Bytes tail(4096);
    ssize_t tail_length = ::read(demux, tail.data(), tail.size());
    ASSERT_GT(tail_length, 0);
    bytewise.insert(bytewise.end(), tail.begin(), tail.begin() + tail_length);
    EXPECT_TRUE(bytewise == first || bytewise == second);
}

TEST(VirtualDvbDemux, EachOpenIsItsOwnFilter)
{
    TunedAdapter tuned(EitStream().bytes);
    Fd present(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    Fd schedule(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    Fd pat(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, set_section_filter(present, EIT_PID, 0x4F, 0xFF, DMX_CHECK_CRC | DMX_IMMEDIATE_START));
    ASSERT_EQ(0, set_section_filter(schedule, EIT_PID, 0x61, 0xFF, DMX_CHECK_CRC | DMX_IMMEDIATE_START));
    ASSERT_EQ(0, set_section_filter(pat, 0, 0x00, 0xFF, DMX_CHECK_CRC | DMX_IMMEDIATE_START));
    for (int round = 0; round < 3; round++)
    {
        EXPECT_EQ(0x4F, read_after_poll(present, 4096).at(0));
        EXPECT_EQ(0x61, read_after_poll(schedule, 4096).at(0));
        EXPECT_EQ(make_pat(1, { { 1, 0x100 } }), read_after_poll(pat, 4096));
    }
}

TEST(VirtualDvbDemux, OneShotTimeOutAndNonBlockingReads)
{
    TunedAdapter tuned(EitStream().bytes);
    Fd once(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, set_section_filter(once, EIT_PID, 0x4E, 0xFF, DMX_ONESHOT | DMX_CHECK_CRC | DMX_IMMEDIATE_START));
    EXPECT_EQ(0x4E, read_after_poll(once, 4096).at(0));
    EXPECT_FALSE(wait_readable(once, 300));
    uint8_t byte;
    EXPECT_EQ(EWOULDBLOCK, error_of(::read(once, &byte, 1)));

    Fd absent(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, set_section_filter(absent, 0x200, 0x02, 0xFF, DMX_IMMEDIATE_START, 200));
    pollfd p = { absent, POLLIN, 0 };
    ASSERT_EQ(1, ::poll(&p, 1, 2000));
    EXPECT_TRUE(p.revents & POLLERR);
    EXPECT_EQ(ETIMEDOUT, error_of(::read(absent, &byte, 1)));
    EXPECT_EQ(EWOULDBLOCK, error_of(::read(absent, &byte, 1)));  // reported once
}

TEST(VirtualDvbDemux, PollWakesTheDescriptorWithDataAndTimesOut)
{
    TransportStreamBuilder builder;
    builder.add_section(0x30, eit(0x4E, 1, 0x01));
    builder.add_null_packets(99);
    TunedAdapter tuned(builder.get_bytes(), 188 * 8 * 100);  // one section a second
    std::vector<std::unique_ptr<Fd>> demuxes;
    for (uint16_t pid : { 0x31, 0x30, 0x32 })
    {
        demuxes.push_back(std::make_unique<Fd>(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK));
        ASSERT_EQ(0, set_section_filter(*demuxes.back(), pid, 0x4E, 0xFF));
    }
    pollfd fds[3];
    for (int i = 0; i < 3; i++)
    {
        fds[i] = { *demuxes[i], POLLIN, 0 };
    }
    // Poll from another thread's point of view: blocked first, woken by the data.
    ASSERT_EQ(1, ::poll(fds, 3, 3000));
    EXPECT_EQ(0, fds[0].revents);
    EXPECT_TRUE(fds[1].revents & POLLIN);
    EXPECT_EQ(0, fds[2].revents);
    Bytes section(4096);
    ASSERT_GT(::read(*demuxes[1], section.data(), section.size()), 0);
    // The next section is a second away: a short poll times out on all three.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, ::poll(fds, 3, 200));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
}

TEST(VirtualDvbDemux, SlowReaderGetsOverflowOnce)
{
    TransportStreamBuilder builder;
    for (uint8_t i = 0; i < 20; i++)
    {
        builder.add_section(EIT_PID, eit(0x4E, i, i, 150));
    }
    // Slow enough that the emptied buffer takes some 200 ms to fill again: at
    // 4 Mbit/s one late tick of a loaded server overflowed it a second time
    // before the test could read.
    TunedAdapter tuned(builder.get_bytes(), 100000);
    Fd demux(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, error_of(ioctl(demux, DMX_SET_BUFFER_SIZE, 2048)));
    ASSERT_EQ(0, set_section_filter(demux, EIT_PID, 0x4E, 0xFF));
    usleep(500000);
    pollfd p = { demux, POLLIN, 0 };
    ASSERT_EQ(1, ::poll(&p, 1, 0));
    EXPECT_TRUE(p.revents & POLLERR);
    Bytes data(4096);
    EXPECT_EQ(EOVERFLOW, error_of(::read(demux, data.data(), data.size())));
    // After the error the filter starts afresh with whole sections.
    Bytes section = read_after_poll(demux, 4096);
    ASSERT_FALSE(section.empty());
    EXPECT_EQ(0x4E, section[0]);
    EXPECT_EQ(3u + 5 + 150 + 4, section.size());
}

TEST(VirtualDvbDemux, SignalInterruptsABlockingRead)
{
    TunedAdapter tuned(EitStream().bytes);
    Fd demux(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_section_filter(demux, 0x300, 0x42, 0xFF));  // nothing ever comes
    struct sigaction action {};
    action.sa_handler = [](int) {};
    struct sigaction old_action;
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &old_action));  // no SA_RESTART
    int result = 0, error = 0;
    std::atomic<bool> done(false);
    std::thread reader([&] {
        uint8_t byte;
        result = (int)::read(demux, &byte, 1);
        error = errno;
        done = true;
    });
    // Repeated, in case a signal lands before the thread is inside read().
    for (int i = 0; i < 50 && !done; i++)
    {
        usleep(100000);
        pthread_kill(reader.native_handle(), SIGUSR1);
    }
    reader.join();
    sigaction(SIGUSR1, &old_action, nullptr);
    EXPECT_EQ(-1, result);
    EXPECT_EQ(EINTR, error);
    // The descriptor still works afterwards.
    ASSERT_EQ(0, set_section_filter(demux, EIT_PID, 0x4E, 0xFF));
    EXPECT_FALSE(read_after_poll(demux, 4096).empty());
}

TEST(VirtualDvbDemux, BadFilterParametersAreRefusedAndResetTheFilter)
{
    TunedAdapter tuned(EitStream().bytes);
    struct Case
    {
        const char* what;
        uint16_t pid;
        int output, pes_type;  // output < 0: a section filter
    } cases[] = {
        { "section filter beyond PID 0x1FFF", 0x2000, -1, 0 },
        { "PES filter beyond PID 0x2000", 0x2001, DMX_OUT_TS_TAP, DMX_PES_OTHER },
        { "unknown output", 0x100, DMX_OUT_TSDEMUX_TAP + 1, DMX_PES_OTHER },
        { "unknown PES type", 0x100, DMX_OUT_TS_TAP, DMX_PES_OTHER + 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fd demux(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
        // A working filter first: a refused setting must not leave it running.
        ASSERT_EQ(0, set_section_filter(demux, EIT_PID, 0x4E, 0xFF));
        dmx_pes_filter_params params {};
        params.pid = c.pid;
        params.input = DMX_IN_FRONTEND;
        // Written as the kernel's ints: dmx_output cannot hold the unknown one.
        memcpy(&params.output, &c.output, sizeof params.output);
        memcpy(&params.pes_type, &c.pes_type, sizeof params.pes_type);
        params.flags = DMX_IMMEDIATE_START;
        EXPECT_EQ(EINVAL, c.output < 0 ? set_section_filter(demux, c.pid, 0x4E, 0xFF)
                                       : error_of(ioctl(demux, DMX_SET_PES_FILTER, &params)));
        EXPECT_EQ(EINVAL, error_of(ioctl(demux, DMX_START)));
        EXPECT_FALSE(wait_readable(demux, 300));
    }
}
