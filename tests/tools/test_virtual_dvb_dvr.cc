#include "test_virtual_dvb_helpers.h"

#include <map>
#include <set>

namespace
{

// PAT, video, audio and another PID, in the proportions of a small service.
Bytes service_stream(uint64_t pcr_bit_rate = 0)
{
    TransportStreamBuilder builder;
    for (int i = 0; i < 50; i++)
    {
        if (i % 10 == 0)
        {
            builder.add_section(0, make_pat(1, { { 1, 0x100 } }));
        }
        if (pcr_bit_rate != 0 && i % 5 == 0)
        {
            builder.add_pcr(0x100, pcr_bit_rate);
        }
        builder.add_payload(0x100, 0x10, i % 10 == 0).add_payload(0x100, 0x11).add_payload(0x101, 0x20)
            .add_payload(0x102, 0x30);
    }
    return builder.get_bytes();
}

struct Packets
{
    std::map<uint16_t, size_t> per_pid;
    size_t counter_errors = 0;
    size_t total = 0;
};

// Counts packets per PID and continuity errors of packets with payload.
Packets inspect(const Bytes& data, Packets& result, std::map<uint16_t, int>& counters)
{
    EXPECT_EQ(0u, data.size() % 188);
    for (size_t offset = 0; offset + 188 <= data.size(); offset += 188)
    {
        const uint8_t* packet = &data[offset];
        uint16_t pid = packet_pid(packet);
        result.per_pid[pid]++;
        result.total++;
        if (packet[3] & 0x10)
        {
            int counter = packet[3] & 0x0F;
            if (counters.count(pid) != 0 && ((counters[pid] + 1) & 0x0F) != counter)
            {
                result.counter_errors++;
            }
            counters[pid] = counter;
        }
    }
    return result;
}

Packets read_dvr(int dvr, size_t bytes, int timeout_ms = 3000)
{
    Packets result;
    std::map<uint16_t, int> counters;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t got = 0;
    while (got < bytes && std::chrono::steady_clock::now() < end)
    {
        Bytes data = read_after_poll(dvr, std::min<size_t>(bytes - got, 188 * 64), 500);
        got += data.size();
        inspect(data, result, counters);
    }
    return result;
}

// Drains what dvr0 holds now.
void drain(int dvr)
{
    Bytes data(188 * 1024);
    while (wait_readable(dvr, 0) && ::read(dvr, data.data(), data.size()) > 0)
    {
    }
}

}

TEST(VirtualDvbDvr, DeliversExactlyTheTappedPids)
{
    TunedAdapter tuned(service_stream(), 8000000);
    Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY | O_NONBLOCK);
    ASSERT_TRUE(dvr.ok());
    Fd second_reader(tuned.adapter.get_device(0, "dvr0"), O_RDONLY);
    EXPECT_EQ(EBUSY, second_reader.open_error());
    Fd duplex(tuned.adapter.get_device(0, "dvr0"), O_RDWR);
    EXPECT_EQ(EOPNOTSUPP, duplex.open_error());
    Fd video(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    Fd audio(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(video, 0x100));
    ASSERT_EQ(0, set_tap_filter(audio, 0x101));
    // Several loops of the file: the counters carry on over the loop point.
    Packets packets = read_dvr(dvr, 188 * 2000);
    EXPECT_EQ(2000u, packets.total);
    std::set<uint16_t> pids;
    for (const auto& entry : packets.per_pid)
    {
        pids.insert(entry.first);
    }
    EXPECT_EQ((std::set<uint16_t> { 0x100, 0x101 }), pids);
    EXPECT_NEAR(2.0, (double)packets.per_pid[0x100] / packets.per_pid[0x101], 0.1);
    EXPECT_EQ(0u, packets.counter_errors);

    ASSERT_EQ(0, error_of(ioctl(video, DMX_STOP)));
    drain(dvr);
    packets = read_dvr(dvr, 188 * 100);
    EXPECT_EQ((std::map<uint16_t, size_t> { { 0x101, 100 } }), packets.per_pid);

    Fd everything(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(everything, DemuxAllPids));
    ASSERT_EQ(0, error_of(ioctl(audio, DMX_STOP)));
    drain(dvr);
    packets = read_dvr(dvr, 188 * 400);
    EXPECT_EQ(4u, packets.per_pid.size());  // PAT, video, audio, other
}

TEST(VirtualDvbDvr, TsDemuxTapDeliversToTheDemuxDescriptor)
{
    TunedAdapter tuned(service_stream(), 8000000);
    Fd audio(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, set_tap_filter(audio, 0x101, DMX_OUT_TSDEMUX_TAP, DMX_PES_AUDIO));
    Packets packets = read_dvr(audio, 188 * 50);
    EXPECT_EQ((std::map<uint16_t, size_t> { { 0x101, 50 } }), packets.per_pid);
}

TEST(VirtualDvbDvr, BlockingReadWaitsForTheWholeCount)
{
    TunedAdapter tuned(service_stream(), 2000000);
    Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY);
    Fd video(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(video, 0x100));
    // The pause lets part of the second read's count arrive before it starts.
    Packets packets;
    std::map<uint16_t, int> counters;
    for (int round = 0; round < 2; round++)
    {
        Bytes data(188 * 300);
        ASSERT_EQ((ssize_t)data.size(), ::read(dvr, data.data(), data.size()));
        inspect(data, packets, counters);
        usleep(50000);
    }
    EXPECT_EQ((std::map<uint16_t, size_t> { { 0x100, 600 } }), packets.per_pid);
    EXPECT_EQ(0u, packets.counter_errors);  // nothing lost between the pieces a read collected
}

TEST(VirtualDvbDvr, SlowReaderGetsOverflowOnce)
{
    TunedAdapter tuned(service_stream(), 20000000);
    Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY | O_NONBLOCK);
    ASSERT_EQ(0, error_of(ioctl(dvr, DMX_SET_BUFFER_SIZE, 188 * 100)));
    Fd video(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(video, 0x100));
    usleep(300000);  // 20 Mbit/s fills 100 packets in a few milliseconds
    Bytes data(188 * 64);
    EXPECT_EQ(EOVERFLOW, error_of(::read(dvr, data.data(), data.size())));
    Packets packets = read_dvr(dvr, 188 * 200);
    EXPECT_EQ(200u, packets.total);

    // The next reader gets the default buffer again: 300 ms fit easily.
    dvr.close();
    Fd next_reader(tuned.adapter.get_device(0, "dvr0"), O_RDONLY | O_NONBLOCK);
    usleep(300000);
    EXPECT_LT(0, ::read(next_reader, data.data(), data.size())) << strerror(errno);
}

TEST(VirtualDvbDvr, PacedByTheConfiguredRateOrElseThePcrsUnlessFast)
{
    auto bytes_in = [](TunedAdapter& tuned, int milliseconds) {
        Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY | O_NONBLOCK);
        Fd all(tuned.adapter.get_device(0, "demux0"), O_RDWR);
        EXPECT_EQ(0, set_tap_filter(all, DemuxAllPids));
        return bytes_read_within(dvr, milliseconds);
    };
    struct Case
    {
        const char* what;
        uint64_t pcr_rate, configured_rate, expected_rate;
    } cases[] = {
        { "by the PCRs", 2000000, 0, 2000000 },
        { "by bit_rate without PCRs", 0, 2000000, 2000000 },
        { "bit_rate before the PCRs", 2000000, 1000000, 1000000 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TunedAdapter paced(service_stream(c.pcr_rate), c.configured_rate);
        size_t bytes = bytes_in(paced, 1000);
        EXPECT_GT(bytes, c.expected_rate / 8 / 2);
        EXPECT_LT(bytes, c.expected_rate / 8 * 3 / 2);
    }
    // The fast adapter ignores the clock while it is read.
    TunedAdapter fast(service_stream(2000000), 0, true);
    EXPECT_GT(bytes_in(fast, 1000), 10 * 2000000 / 8);
}

namespace
{

int64_t read_stamp(const uint8_t* p)
{
    return ((int64_t)(p[0] & 0x0E) << 29) | (p[1] << 22) | ((p[2] & 0xFE) << 14) | (p[3] << 7) | (p[4] >> 1);
}

void write_stamp(uint8_t* p, uint8_t prefix, int64_t value)
{
    p[0] = (uint8_t)(prefix << 4 | ((value >> 29) & 0x0E) | 1);
    p[1] = (uint8_t)(value >> 22);
    p[2] = (uint8_t)(((value >> 14) & 0xFE) | 1);
    p[3] = (uint8_t)(value >> 7);
    p[4] = (uint8_t)((value << 1) | 1);
}

// The start of a video PES with PTS and DTS.
Bytes pes_start(uint16_t pid, int64_t pts, int64_t dts)
{
    Bytes packet(188, 0xFF);
    packet[0] = 0x47;
    packet[1] = (uint8_t)(0x40 | pid >> 8);
    packet[2] = (uint8_t)pid;
    packet[3] = 0x10;
    const uint8_t header[] = { 0, 0, 1, 0xE0, 0, 0, 0x80, 0xC0, 10 };
    std::copy(header, header + sizeof header, packet.begin() + 4);
    write_stamp(&packet[13], 3, pts);
    write_stamp(&packet[18], 1, dts);
    return packet;
}

}

// A looped file is one endless stream: across the loop point the PCR, the
// PTS and DTS and the counters go on, and no PCR says discontinuity.
TEST(VirtualDvbDvr, LoopedStreamCarriesItsClockOn)
{
    // Two packets take 141 periods of 90 kHz at this rate: PTS and PCR keep step.
    const uint64_t rate = 1920000;
    const int64_t step = 141;
    TransportStreamBuilder builder;
    for (int i = 0; i < 20; i++)
    {
        builder.add_pcr(0x100, rate).add_raw(pes_start(0x100, 900000 + i * step, 896400 + i * step));
    }
    TunedAdapter tuned(builder.get_bytes(), rate);
    Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY);
    Fd video(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(video, 0x100));
    Bytes data(188 * 40 * 5);  // five loops
    ASSERT_EQ((ssize_t)data.size(), ::read(dvr, data.data(), data.size()));
    std::vector<int64_t> pcrs, pts, dts;
    size_t marked = 0, counter_gaps = 0;
    int last_counter = -1;
    for (size_t offset = 0; offset < data.size(); offset += 188)
    {
        const uint8_t* packet = &data[offset];
        if ((packet[3] & 0x20) && (packet[5] & 0x10))
        {
            const uint8_t* p = packet + 6;
            int64_t base = ((int64_t)p[0] << 25) | (p[1] << 17) | (p[2] << 9) | (p[3] << 1) | (p[4] >> 7);
            pcrs.push_back(base * 300 + (((p[4] & 1) << 8) | p[5]));
            marked += (packet[5] & 0x80) != 0;
        }
        if (packet[1] & 0x40)
        {
            pts.push_back(read_stamp(packet + 13));
            dts.push_back(read_stamp(packet + 18));
        }
        if (packet[3] & 0x10)
        {
            counter_gaps += last_counter >= 0 && (packet[3] & 0x0F) != ((last_counter + 1) & 0x0F);
            last_counter = packet[3] & 0x0F;
        }
    }
    ASSERT_EQ(100u, pcrs.size());
    ASSERT_EQ(100u, pts.size());
    EXPECT_EQ(0u, marked);
    EXPECT_EQ(0u, counter_gaps);
    // The file's last step leads into its first as any other step does.
    for (size_t i = 1; i < pcrs.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(step * 300, pcrs[i] - pcrs[i - 1]);
        EXPECT_EQ(step, pts[i] - pts[i - 1]);
        EXPECT_EQ(3600, pts[i] - dts[i]);
    }
}
