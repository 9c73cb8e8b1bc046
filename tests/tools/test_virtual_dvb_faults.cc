// Faults of the air and how a client sees them, driven the way recording
// and scanning tools drive a kernel adapter.
#include "test_virtual_dvb_helpers.h"

#include <cmath>
#include <csignal>
#include <map>
#include <memory>
#include <sys/time.h>

namespace
{

const uint16_t VIDEO = 0x100;
const uint16_t AUDIO = 0x101;

// Per 100 packets: a PAT, 79 video ones of which 9 carry the PCR, 20 audio
// ones; the shape of a small service, long enough (6 s at 2 Mbit/s) not to
// loop within a test.
Bytes service(uint64_t rate, size_t packets = 8000, const Bytes& pat = make_pat(1, { { 1, VIDEO } }))
{
    TransportStreamBuilder builder;
    for (size_t i = 0; i < packets; i++)
    {
        if (i % 100 == 0)
        {
            builder.add_section(0, pat);
        }
        else if (i % 10 == 0)
        {
            builder.add_pcr(VIDEO, rate);
        }
        else
        {
            builder.add_payload(i % 4 == 0 ? AUDIO : VIDEO, (uint8_t)i, i % 50 == 1);
        }
    }
    return builder.get_bytes();
}

int64_t pcr_of(const uint8_t* packet)
{
    if (!(packet[3] & 0x20) || packet[4] < 7 || !(packet[5] & 0x10))
    {
        return -1;
    }
    const uint8_t* p = packet + 6;
    int64_t base = ((int64_t)p[0] << 25) | (p[1] << 17) | (p[2] << 9) | (p[3] << 1) | (p[4] >> 7);
    return base * 300 + (((p[4] & 1) << 8) | p[5]);
}

// What a client learns from the packets it was given.
struct Seen
{
    std::map<uint16_t, size_t> packets;
    size_t counter_gaps = 0;
    size_t repeated = 0;  // the same counter twice: a duplicated packet
    size_t error_indicators = 0;
    std::vector<std::pair<int64_t, bool>> pcrs;  // value, discontinuity indicator
    std::map<uint16_t, int> counters;
    // Video packets in order: a PCR's value, or a payload's fill byte and counter.
    struct Video
    {
        bool pcr;
        int64_t value;
        int counter;
    };
    std::vector<Video> video;

    void add(const Bytes& data)
    {
        for (size_t offset = 0; offset + 188 <= data.size(); offset += 188)
        {
            const uint8_t* packet = &data[offset];
            uint16_t pid = packet_pid(packet);
            packets[pid]++;
            error_indicators += (packet[1] & 0x80) != 0;
            if (pcr_of(packet) >= 0)
            {
                pcrs.push_back({ pcr_of(packet), (packet[5] & 0x80) != 0 });
            }
            if (pid == VIDEO)
            {
                bool pcr = pcr_of(packet) >= 0;
                video.push_back({ pcr, pcr ? pcr_of(packet) : packet[187], packet[3] & 0x0F });
            }
            if (!(packet[3] & 0x10))
            {
                continue;
            }
            int counter = packet[3] & 0x0F;
            auto last = counters.find(pid);
            if (last != counters.end() && counter == last->second)
            {
                repeated++;
            }
            else if (last != counters.end() && counter != ((last->second + 1) & 0x0F))
            {
                counter_gaps++;
            }
            counters[pid] = counter;
        }
    }
};

// Reads dvr0 with poll and read, as a recorder's loop does.
Seen record(int dvr, size_t packets, Seen seen = {})
{
    size_t total = 0;
    for (const auto& entry : seen.packets)
    {
        total += entry.second;
    }
    size_t goal = total + packets;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (total < goal && std::chrono::steady_clock::now() < end)
    {
        Bytes data = read_after_poll(dvr, 188 * std::min<size_t>(goal - total, 64), 500);
        seen.add(data);
        total += data.size() / 188;
    }
    return seen;
}

void drain(int dvr, Seen& seen)
{
    Bytes data(188 * 1024);
    for (ssize_t n; wait_readable(dvr, 0) && (n = ::read(dvr, data.data(), data.size())) > 0;)
    {
        seen.add(Bytes(data.begin(), data.begin() + n));
    }
}

struct Recorder
{
    Recorder(TunedAdapter& tuned) : dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY | O_NONBLOCK) {}
    Fd dvr;
};

}

// dvbv5-zap and tzap set the video, audio and PCR PIDs as separate TS
// filters, and the PCR mostly travels on the video PID; a filter on every
// PID beside one on a PID is common too (a recorder and a scanner).
TEST(VirtualDvbFaults, EachPacketReachesDvrOnceHoweverManyFiltersCarryItsPid)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<uint16_t, dmx_pes_type_t>> filters;
        std::map<uint16_t, size_t> share;  // per 1000 packets delivered
    } cases[] = {
        { "video, audio and PCR on the video PID",
            { { VIDEO, DMX_PES_VIDEO }, { AUDIO, DMX_PES_AUDIO }, { VIDEO, DMX_PES_PCR } },
            { { VIDEO, 1000 * 79 / 99 }, { AUDIO, 1000 * 20 / 99 } } },
        { "every PID and the video PID", { { DemuxAllPids, DMX_PES_OTHER }, { VIDEO, DMX_PES_VIDEO } },
            { { 0, 10 }, { VIDEO, 790 }, { AUDIO, 200 } } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TunedAdapter tuned(service(2000000), 4000000);
        Recorder recorder(tuned);
        std::vector<std::unique_ptr<Fd>> filters;
        for (const auto& filter : c.filters)
        {
            filters.push_back(std::make_unique<Fd>(tuned.adapter.get_device(0, "demux0"), O_RDWR));
            ASSERT_EQ(0, set_tap_filter(*filters.back(), filter.first, DMX_OUT_TS_TAP, filter.second));
        }
        Seen seen = record(recorder.dvr, 1000);
        EXPECT_EQ(0u, seen.repeated);
        EXPECT_EQ(0u, seen.counter_gaps);
        for (const auto& share : c.share)
        {
            EXPECT_NEAR((double)share.second, (double)seen.packets[share.first], 1000 * 0.03) << share.first;
        }
    }
}

// dvbv5-zap -t arms alarm() and a progress timer around blocking reads of
// dvr0; an interrupted read must hand over what it had already taken.
TEST(VirtualDvbFaults, IntervalTimerDuringBlockingReadsLosesNothing)
{
    const uint64_t rate = 2000000;
    TunedAdapter tuned(service(rate), rate);
    Fd dvr(tuned.adapter.get_device(0, "dvr0"), O_RDONLY);
    Fd video(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    Fd audio(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(video, VIDEO, DMX_OUT_TS_TAP, DMX_PES_VIDEO));
    ASSERT_EQ(0, set_tap_filter(audio, AUDIO, DMX_OUT_TS_TAP, DMX_PES_AUDIO));
    struct sigaction action {};
    action.sa_handler = [](int) {};
    action.sa_flags = SA_RESTART;  // as signal() installs it
    struct sigaction old_action;
    ASSERT_EQ(0, sigaction(SIGALRM, &action, &old_action));
    itimerval timer {};
    timer.it_interval.tv_usec = 50000;
    timer.it_value.tv_usec = 50000;
    ASSERT_EQ(0, setitimer(ITIMER_REAL, &timer, nullptr));

    // Each read asks for more than a second of stream, so every one is cut.
    Seen seen;
    size_t reads = 0, interrupted = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    Bytes data(188 * 2000);
    while (std::chrono::steady_clock::now() < end)
    {
        ssize_t n = ::read(dvr, data.data(), data.size());
        interrupted += n < 0 && errno == EINTR;
        if (n > 0)
        {
            reads++;
            EXPECT_EQ(0, n % 188);
            seen.add(Bytes(data.begin(), data.begin() + n));
        }
    }
    timer = {};
    setitimer(ITIMER_REAL, &timer, nullptr);
    sigaction(SIGALRM, &old_action, nullptr);

    size_t packets = seen.packets[VIDEO] + seen.packets[AUDIO];
    EXPECT_GT(reads, 10u);
    EXPECT_GT(packets * 188 * 8, rate * 1.5 * 0.6 * 9 / 10);  // the tapped 90 % of 1.5 s, loosely
    EXPECT_EQ(0u, seen.counter_gaps);
    EXPECT_EQ(0u, seen.repeated);
    RecordProperty("interrupted_without_data", (int)interrupted);
}

namespace
{

// Where a video packet lies in service(): a PCR's value tells it exactly
// (the builder stamps each PCR with its own position), a payload packet's
// fill byte gives its index modulo 256, counted from a PCR near it.
int64_t index_of_pcr(int64_t pcr, uint64_t rate)
{
    return std::llround(pcr * (double)rate / (8 * 188 * 27e6));
}

int64_t index_near(int64_t anchor, int64_t fill, bool after_anchor)
{
    return after_anchor ? anchor + ((fill - anchor) % 256 + 256) % 256 : anchor - ((anchor - fill) % 256 + 256) % 256;
}

bool carries_video(int64_t index)
{
    return index % 10 != 0 && index % 4 != 0;
}

// The last payload packet of video[0, end) or the first of video[end, ...),
// placed by the PCR nearest to it on that side.
std::pair<int64_t, int> locate(const std::vector<Seen::Video>& video, size_t end, bool last, uint64_t rate)
{
    int64_t anchor = -1;
    bool after_anchor = false;
    const Seen::Video* payload = nullptr;
    for (size_t n = 0; n < video.size(); n++)
    {
        size_t i = last ? end - 1 - n : end + n;
        if (i >= video.size() || (last && n >= end))
        {
            break;
        }
        if (video[i].pcr && anchor < 0)
        {
            anchor = index_of_pcr(video[i].value, rate);
            after_anchor = last == (payload != nullptr);
        }
        if (!video[i].pcr && payload == nullptr)
        {
            payload = &video[i];
        }
        if (anchor >= 0 && payload != nullptr)
        {
            return { index_near(anchor, payload->value, after_anchor), payload->counter };
        }
    }
    return { -1, -1 };
}

}

// The air does not wait for a receiver that lost it: after a relock the
// stream goes on where the transmitter is by then, the clock moved on by
// the time lost, and the counters have counted exactly the packets missed.
TEST(VirtualDvbFaults, RelockResumesInTimeAndShowsTheLoss)
{
    const uint64_t rate = 2000000;
    TunedAdapter tuned(service(rate), rate);
    Recorder recorder(tuned);
    Fd video(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(video, VIDEO, DMX_OUT_TS_TAP, DMX_PES_VIDEO));
    Seen before = record(recorder.dvr, 300);
    tuned.adapter.control("lock 0 off");
    auto lost_at = std::chrono::steady_clock::now();
    drain(recorder.dvr, before);
    usleep(500000);
    tuned.adapter.control("lock 0 on");
    double lost_for = std::chrono::duration<double>(std::chrono::steady_clock::now() - lost_at).count();
    ASSERT_FALSE(before.pcrs.empty());
    Seen after = record(recorder.dvr, 300, before);

    ASSERT_GT(after.pcrs.size(), before.pcrs.size());
    auto last_before = before.pcrs.back();
    auto first_after = after.pcrs[before.pcrs.size()];
    EXPECT_FALSE(first_after.second) << "one time base goes on";
    double moved = (first_after.first - last_before.first) / 27e6;
    EXPECT_GT(moved, 0.4);
    EXPECT_LT(moved, lost_for + 0.3);

    auto left = locate(after.video, before.video.size(), true, rate);
    auto back = locate(after.video, before.video.size(), false, rate);
    ASSERT_GE(left.first, 0);
    ASSERT_GT(back.first, left.first);
    int missed = 0;
    for (int64_t i = left.first + 1; i < back.first; i++)
    {
        missed += carries_video(i);
    }
    EXPECT_GT(missed, 0);
    EXPECT_EQ((left.second + 1 + missed) % 16, back.second) << missed << " video packets missed";
}

namespace
{

// A long EIT in front of a service, crossing packets: a raised version
// needs its CRC redone across them.
Bytes with_eit(uint8_t fill, const Bytes& stream)
{
    TransportStreamBuilder builder;
    builder.add_packed_sections(0x12, { make_section(0x4E, 1, 0, Bytes(400, fill)) });
    Bytes bytes = builder.get_bytes();
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    return bytes;
}

}

// A switch puts another multiplex on the transponder: its tables must read
// as new to a client that knew the old one, and its clock as a new one.
TEST(VirtualDvbFaults, SwitchRaisesClashingTableVersionsAndMarksTheNewClock)
{
    struct Case
    {
        const char* what;
        Bytes old_pat, new_pat;
        int version;  // of the PAT after the switch
    } cases[] = {
        { "other programs, same version", make_pat(1, { { 1, VIDEO } }), make_pat(1, { { 2, 0x200 } }), 1 },
        { "the same table", make_pat(1, { { 1, VIDEO } }), make_pat(1, { { 1, VIDEO } }), 0 },
        { "a new version already", make_pat(1, { { 1, VIDEO } }, 3), make_pat(1, { { 2, 0x200 } }, 4), 4 },
    };
    const uint64_t rate = 2000000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TunedAdapter tuned(with_eit(0x11, service(rate, 8000, c.old_pat)), rate);
        tuned.adapter.write_file("next.ts", with_eit(0x22, service(rate, 1000, c.new_pat)));
        Recorder recorder(tuned);
        Fd pcr(tuned.adapter.get_device(0, "demux0"), O_RDWR);
        ASSERT_EQ(0, set_tap_filter(pcr, VIDEO, DMX_OUT_TS_TAP, DMX_PES_PCR));
        Seen seen = record(recorder.dvr, 100);

        tuned.adapter.control("switch T1 next.ts");
        Fd pat(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
        Fd eit(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
        ASSERT_EQ(0, set_section_filter(pat, 0, 0x00, 0xFF, DMX_CHECK_CRC | DMX_IMMEDIATE_START));
        ASSERT_EQ(0, set_section_filter(eit, 0x12, 0x4E, 0xFF, DMX_CHECK_CRC | DMX_IMMEDIATE_START));
        Bytes section = read_after_poll(pat, 4096);
        ASSERT_EQ(c.new_pat.size(), section.size());
        EXPECT_EQ(Bytes(c.new_pat.begin() + 8, c.new_pat.end() - 4), Bytes(section.begin() + 8, section.end() - 4));
        EXPECT_EQ(c.version, (section[5] >> 1) & 0x1F);
        section = read_after_poll(eit, 4096, 3000);  // once a loop of the new file
        ASSERT_EQ(3u + 5 + 400 + 4, section.size());
        EXPECT_EQ(0x22, section[100]);
        EXPECT_EQ(1, (section[5] >> 1) & 0x1F);

        // The new clock starts behind the old one (and again at each loop
        // of the short file): every such jump must carry the indicator.
        drain(recorder.dvr, seen);
        seen = record(recorder.dvr, 300, seen);
        size_t jumps = 0, unmarked = 0;
        for (size_t i = 1; i < seen.pcrs.size(); i++)
        {
            bool back = seen.pcrs[i].first < seen.pcrs[i - 1].first;
            jumps += back;
            unmarked += back && !seen.pcrs[i].second;
        }
        EXPECT_GE(jumps, 1u);
        EXPECT_EQ(0u, unmarked);
    }
}

// A demodulator that cannot correct a packet marks it with the transport
// error indicator, counts its bit errors, and loses sync when nothing gets
// through.
TEST(VirtualDvbFaults, CorruptionIsMarkedCountedAndCanCostTheLock)
{
    TunedAdapter tuned(service(2000000), 4000000);
    Recorder recorder(tuned);
    Fd all(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(all, DemuxAllPids));
    auto read_ber = [&] {
        uint32_t ber = 0;
        EXPECT_EQ(0, ioctl(tuned.frontend, FE_READ_BER, &ber));
        return ber;
    };
    read_ber();
    EXPECT_EQ(0u, read_ber());

    tuned.adapter.control("corrupt 0 50");
    Seen ignored;
    drain(recorder.dvr, ignored);
    Seen seen = record(recorder.dvr, 400);
    EXPECT_NEAR(200, (double)seen.error_indicators, 4);
    EXPECT_GT(read_ber(), 200u);  // a counter or a byte per damaged packet, and the indicator
    EXPECT_TRUE(read_status(tuned.frontend) & FE_HAS_LOCK);

    tuned.adapter.control("corrupt 0 0");
    drain(recorder.dvr, ignored);
    read_ber();
    seen = record(recorder.dvr, 400);
    EXPECT_EQ(0u, seen.error_indicators);
    EXPECT_EQ(0u, read_ber());

    dvb_frontend_event event;
    while (ioctl(tuned.frontend, FE_GET_EVENT, &event) == 0)
    {
    }
    tuned.adapter.control("corrupt 0 100");
    EXPECT_EQ(FE_HAS_SIGNAL | FE_HAS_CARRIER, read_status(tuned.frontend));
    ASSERT_EQ(0, ioctl(tuned.frontend, FE_GET_EVENT, &event));
    EXPECT_FALSE(event.status & FE_HAS_LOCK);
    tuned.adapter.control("corrupt 0 0");
    EXPECT_TRUE(read_status(tuned.frontend) & FE_HAS_LOCK);
}

// As dmxdev: a TS filter delivering to its own descriptor takes any number
// of PIDs; one delivering to dvr0 takes another only once its own is
// removed; section filters take none.
TEST(VirtualDvbFaults, AddAndRemovePidOnTsFilters)
{
    TunedAdapter tuned(service(2000000), 4000000);
    auto add = [](int fd, uint16_t pid) { return error_of(ioctl(fd, DMX_ADD_PID, &pid)); };
    auto remove = [](int fd, uint16_t pid) { return error_of(ioctl(fd, DMX_REMOVE_PID, &pid)); };

    Fd own(tuned.adapter.get_device(0, "demux0"), O_RDWR | O_NONBLOCK);
    ASSERT_EQ(0, set_tap_filter(own, VIDEO, DMX_OUT_TSDEMUX_TAP));
    ASSERT_EQ(0, add(own, AUDIO));
    ASSERT_EQ(0, add(own, 0));
    Seen seen = record(own, 500);
    EXPECT_EQ(3u, seen.packets.size());
    ASSERT_EQ(0, remove(own, VIDEO));
    ASSERT_EQ(0, remove(own, 0));
    drain(own, seen);
    seen = record(own, 100);
    EXPECT_EQ((std::map<uint16_t, size_t> { { AUDIO, 100 } }), seen.packets);

    Recorder recorder(tuned);
    Fd tap(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_tap_filter(tap, VIDEO));
    EXPECT_EQ(EINVAL, add(tap, AUDIO));
    ASSERT_EQ(0, remove(tap, VIDEO));
    ASSERT_EQ(0, add(tap, AUDIO));
    drain(recorder.dvr, seen);
    seen = record(recorder.dvr, 100);
    EXPECT_EQ((std::map<uint16_t, size_t> { { AUDIO, 100 } }), seen.packets);

    Fd section(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    Fd unset(tuned.adapter.get_device(0, "demux0"), O_RDWR);
    ASSERT_EQ(0, set_section_filter(section, 0, 0x00, 0xFF));
    EXPECT_EQ(EINVAL, add(section, AUDIO));
    EXPECT_EQ(EINVAL, add(unset, AUDIO));
    EXPECT_EQ(EINVAL, add(own, 0x2001));
}
