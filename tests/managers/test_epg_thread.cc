#include <ctime>
#include <memory>
#include <thread>
#include <gtest/gtest.h>

#include "core/common.h"
#include "core/configuration.h"
#include "core/event_channel.h"
#include "dvb/device_manager.h"
#include "dvb/frontend.h"
#include "managers/channel_manager.h"
#include "managers/epg_thread.h"
#include "streaming/frontend_thread.h"
#include "streaming/stream_manager.h"
#include "tests/dvb/section_test_support.h"
#include "tests/support/streaming_context.h"
#include "tests/support/transport_stream_builder.h"
#include "tests/support/virtual_adapter.h"

namespace {

const uint32_t FREQUENCY = 578000000;
const time_t HOUR = 3600;

Bytes bcd(unsigned int value)
{
    return {static_cast<uint8_t>(((value / 10) << 4) | (value % 10))};
}

// EN 300 468 start time: MJD and BCD UTC of a true instant.
Bytes dvb_time(time_t t)
{
    struct tm utc;
    gmtime_r(&t, &utc);
    return join({u16(t / 86400 + 40587), bcd(utc.tm_hour), bcd(utc.tm_min), bcd(utc.tm_sec)});
}

Bytes short_event(const std::string& language, const std::string& title, const std::string& subtitle)
{
    return descriptor(0x4D, join({Bytes(language.begin(), language.end()), text(title), text(subtitle)}));
}

struct TestEvent
{
    unsigned int event_id;
    time_t start; // true time
    unsigned int hours;
    Bytes descriptors;
};

// tail: bytes after the last event, inside the section and its CRC.
Bytes eit(uint8_t table_id, unsigned int service_id, unsigned int version, const std::vector<TestEvent>& events,
          const Bytes& tail = {})
{
    Bytes body = join({u16(service_id), {static_cast<uint8_t>(0xC1 | (version << 1)), 0x00, 0x00},
                       u16(1), u16(1), {0x00, table_id}});
    for (const TestEvent& event : events)
    {
        body = join({body, u16(event.event_id), dvb_time(event.start), bcd(event.hours), {0x00, 0x00},
                     {static_cast<uint8_t>(0x80 | (event.descriptors.size() >> 8)),
                      static_cast<uint8_t>(event.descriptors.size())},
                     event.descriptors});
    }
    return section(table_id, join({body, tail}));
}

// A service (PAT, PMT, video) so a frontend thread can record it, and the
// sections on their PIDs, repeated.
Bytes make_mux(const std::vector<std::pair<uint16_t, Bytes>>& sections)
{
    TransportStreamBuilder builder;
    for (int round = 0; round < 20; round++)
    {
        builder.add_section(0x00, make_pat(1, {{101, 0x100}}));
        builder.add_section(0x100, make_section(0x02, 101, 0, {0xE2, 0x00, 0xF0, 0x00, 0x02, 0xE2, 0x00, 0xF0, 0x00}));
        for (const auto& entry : sections)
        {
            builder.add_section(entry.first, entry.second);
        }
        for (int i = 0; i < 20; i++)
        {
            builder.add_payload(0x200);
        }
    }
    return builder.get_bytes();
}

Channel make_channel(unsigned int id, fe_type_t type, int service_id)
{
    Channel channel;
    channel.channel_id = id;
    channel.name = "Channel " + std::to_string(id);
    channel.service_id = service_id;
    channel.transponder.frontend_type = type;
    channel.transponder.frontend_parameters.frequency = FREQUENCY;
    if (type == FE_ATSC)
    {
        channel.transponder.frontend_parameters.u.vsb.modulation = VSB_8;
    }
    return channel;
}

template <typename Condition>
bool wait_until(Condition condition, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms && !condition(); waited += 10)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// A tuned virtual adapter with channels in the channel manager.
class EpgThreadTest : public ::testing::Test
{
protected:
    void mount(const std::string& type, const Bytes& mux, const std::vector<Channel>& stored)
    {
        VirtualAdapterConfig config;
        config.add_adapter(type);
        std::map<std::string, std::string> keys = {{"lock_delay_ms", "0"}, {"bit_rate", "2000000"}};
        if (type == "ATSC")
        {
            keys["modulation"] = "VSB_8";
        }
        config.add_transponder("T", "0", FREQUENCY, "t.ts", keys);
        adapter.reset(new VirtualAdapter(config, {{"t.ts", mux}}));
        devices.reset(new DeviceManager());
        devices->initialise();
        ASSERT_EQ(1u, devices->get_frontends().size());
        channels.clear();
        for (const Channel& channel : stored)
        {
            channels.add_channel(channel);
        }
        frontend().tune_to(stored.front().transponder, 2000);
    }

    Frontend& frontend() { return *devices->get_frontends().front(); }
    // The list is not reshaped while a test runs, so the channel may be
    // used after the lock.
    Channel& channel_of(int service_id)
    {
        Channel* found = nullptr;
        channels.with_channel(FREQUENCY, service_id, [&](Channel& channel) { found = &channel; });
        if (found == nullptr)
        {
            throw std::runtime_error("no channel for service " + std::to_string(service_id));
        }
        return *found;
    }
    EpgEvents& guide(int service_id) { return channel_of(service_id).epg_events; }

    // The guide news heard so far from channel, after delivering what waits;
    // each names the fixture's tuner.
    size_t guide_news(EventChannel& channel)
    {
        sigc::connection listening = channel.signal_event().connect([this](const CoreEvent& event) {
            if (event.kind == EventKind::GUIDE_UPDATED)
            {
                heard.push_back(event.device);
            }
        });
        channel.deliver();
        listening.disconnect();
        for (const std::string& device : heard)
        {
            EXPECT_EQ(frontend().get_path(), device);
        }
        return heard.size();
    }

    std::unique_ptr<VirtualAdapter> adapter;
    std::unique_ptr<DeviceManager> devices;
    ChannelManager channels;
    Configuration configuration;
    EventChannel events;
    std::vector<std::string> heard;
};

std::string describe(const EpgEvents& events)
{
    std::string text;
    for (const EpgEvent& event : events.get_list(0, get_utc_time() + 100 * HOUR))
    {
        text += (text.empty() ? "" : "; ") + std::to_string(event.event_id) + " v" +
                std::to_string(event.version_number) + " ch" + std::to_string(event.channel_id);
        for (const EpgEventText& t : event.texts)
        {
            text += " [" + t.language.raw() + " " + t.title.raw() + "/" + t.subtitle.raw() + "]";
        }
    }
    return text;
}

}

TEST_F(EpgThreadTest, FilesDvbEventsUnderTheirChannelsAndFollowVersions)
{
    const time_t now = time(nullptr);
    const Bytes news_v4 = eit(0x4E, 101, 4,
                              {{1, now - HOUR, 2, join({short_event("eng", "News", "Headlines"),
                                                        short_event("deu", "Nachrichten", "-")})},
                               {2, now - 13 * HOUR, 2, short_event("eng", "Ended 11 hours ago", "")},
                               {3, now - 11 * HOUR, 2, short_event("eng", "Ended 9 hours ago", "")}});
    const Bytes other_ts = eit(0x60, 102, 1, {{7, now + HOUR, 1, short_event("fra", "Film", "")}});
    const Bytes unknown_service = eit(0x50, 999, 1, {{8, now, 1, short_event("eng", "Nobody", "")}});
    mount("DVB-T", make_mux({{0x12, news_v4}, {0x12, other_ts}, {0x12, unknown_service}}),
          {make_channel(11, FE_OFDM, 101), make_channel(12, FE_OFDM, 102)});

    EpgThread thread(frontend(), channels, configuration, events, 5000);
    thread.start();
    ASSERT_TRUE(wait_until([&] { return guide(101).size() == 2 && guide(102).size() == 1; }, 5000));
    EXPECT_EQ("3 v4 ch11 [eng Ended 9 hours ago/]; 1 v4 ch11 [deu Nachrichten/] [eng News/Headlines]",
              describe(guide(101)));
    EXPECT_EQ("7 v1 ch12 [fra Film/]", describe(guide(102)));
    const size_t first_news = guide_news(events);
    EXPECT_GE(first_news, 1u);

    // A new version of event 1 replaces it.
    const Bytes news_v5 = eit(0x4E, 101, 5, {{1, now - HOUR, 2, short_event("eng", "News, later", "")}});
    adapter->write_file("v5.ts", make_mux({{0x12, news_v5}}));
    adapter->control("switch T v5.ts");
    ASSERT_TRUE(wait_until([&] { return describe(guide(101)).find("v5") != std::string::npos; }, 5000));
    EXPECT_EQ("3 v4 ch11 [eng Ended 9 hours ago/]; 1 v5 ch11 [eng News, later/]", describe(guide(101)));

    // Silence on the event PID ends collection, and the end tells what the
    // last second filed: the new version is news at the latest then.
    adapter->write_file("quiet.ts", make_mux({}));
    adapter->control("switch T quiet.ts");
    EXPECT_TRUE(wait_until([&] { return thread.is_terminated(); }, 6000));
    thread.join(false);
    EXPECT_GT(guide_news(events), first_news);
}

// A carousel of many sections, each with an event of its own, is told of
// about once a second, not once a section; the end tells of the rest.
TEST_F(EpgThreadTest, GuideNewsIsCoalescedAcrossSections)
{
    const time_t now = time(nullptr);
    const unsigned int SECTIONS = 40;
    std::vector<std::pair<uint16_t, Bytes>> sections;
    for (unsigned int n = 0; n < SECTIONS; n++)
    {
        sections.push_back({0x12, eit(0x50, 101, 1, {{n + 1, now + n * HOUR, 1,
                                                       short_event("eng", "Programme " + std::to_string(n), "")}})});
    }
    mount("DVB-T", make_mux(sections), {make_channel(11, FE_OFDM, 101)});
    EpgThread thread(frontend(), channels, configuration, events, 5000);
    thread.start();
    ASSERT_TRUE(wait_until([&] { return guide(101).size() == SECTIONS; }, 5000));
    thread.terminate();
    thread.join(false);
    const size_t news = guide_news(events);
    EXPECT_GE(news, 1u);
    EXPECT_LT(news, SECTIONS / 4);
}

TEST_F(EpgThreadTest, SectionDamagedPartWayKeepsTheEventsBeforeTheFault)
{
    const time_t now = time(nullptr);
    struct Case
    {
        const char* fault;
        std::vector<TestEvent> events;
        Bytes tail;
    };
    // A descriptor claiming 32 bytes where its loop has 1 left.
    const Bytes overlong = { 0x4D, 0x20, 'e' };
    const Case cases[] = {
        { "a third event cut short", { { 1, now, 1, short_event("eng", "First", "") },
                                       { 2, now + HOUR, 1, short_event("eng", "Second", "") } },
          { 0x00, 0x03, 0xE5 } },
        { "a third event whose descriptor runs past its loop",
          { { 1, now, 1, short_event("eng", "First", "") }, { 2, now + HOUR, 1, short_event("eng", "Second", "") },
            { 3, now + 2 * HOUR, 1, overlong } },
          {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fault);
        mount("DVB-T", make_mux({ { 0x12, eit(0x4E, 101, 1, c.events, c.tail) } }),
              { make_channel(11, FE_OFDM, 101) });
        EpgThread thread(frontend(), channels, configuration, events, 5000);
        thread.start();
        EXPECT_TRUE(wait_until([&] { return guide(101).size() == 2; }, 5000));
        EXPECT_EQ("1 v1 ch11 [eng First/]; 2 v1 ch11 [eng Second/]", describe(guide(101)));
        thread.terminate();
        thread.join(true);
        devices.reset();
        adapter.reset();
    }
}

TEST_F(EpgThreadTest, FilesAtscEventsThroughTheVirtualChannelTable)
{
    // System time: GPS-UTC offset 15 s.
    const Bytes stt = section(0xCD, join({u16(0), {0xC1, 0x00, 0x00, 0x00}, u16(0x4A00), u16(0x0000), {15},
                                          u16(0x0000)}));
    // Channel 2-1 is program 1 with source_id 0x11.
    Bytes name;
    for (char c : std::string("WQVA\0\0\0", 7))
    {
        name.push_back(0);
        name.push_back(c);
    }
    const Bytes vct = section(0xC8, join({u16(0x0801), {0xC1, 0x00, 0x00, 0x00}, {1}, name,
                                          {0xF0, 0x08, 0x01}, {0x04}, u16(0), u16(0), u16(0x0801), u16(1),
                                          {0x0D, 0xC2}, u16(0x11), {0xFC, 0x00}, {0xFC, 0x00}}));
    // EIT-0 on 0x1D00 and EIT-1 on 0x1D01, and a channel table entry.
    const Bytes mgt = section(0xC7, join({u16(0), {0xC1, 0x00, 0x00, 0x00}, u16(3),
                                          u16(0x0000), u16(0xFFFB), {0xE1}, u16(0), u16(100), {0xF0, 0x00},
                                          u16(0x0100), u16(0xFD00), {0xE1}, u16(0), u16(100), {0xF0, 0x00},
                                          u16(0x0101), u16(0xFD01), {0xE1}, u16(0), u16(100), {0xF0, 0x00},
                                          {0xF0, 0x00}}));
    const time_t gps_epoch = 315964800;
    const uint32_t gps_start = time(nullptr) - gps_epoch + 15 - 600;
    auto psip_eit = [&](unsigned int source_id, unsigned int event_id, uint32_t start, const std::string& title) {
        const Bytes structure = join({{1}, {'e', 'n', 'g', 1}, {0x00, 0x00, static_cast<uint8_t>(title.size())},
                                      Bytes(title.begin(), title.end())});
        return section(0xCB, join({u16(source_id), {0xC3, 0x00, 0x00, 0x00}, {1},
                                   u16(0xC000 | event_id), u16(start >> 16), u16(start & 0xFFFF),
                                   {0xC0, 0x0E, 0x10}, {static_cast<uint8_t>(structure.size())}, structure,
                                   {0xF0, 0x00}}));
    };
    mount("ATSC",
          make_mux({{0x1FFB, stt}, {0x1FFB, vct}, {0x1FFB, mgt},
                    {0x1D00, psip_eit(0x11, 5, gps_start, "Morning")},
                    {0x1D01, psip_eit(0x11, 6, gps_start + 3600, "Noon")},
                    {0x1D01, psip_eit(0x99, 9, gps_start, "Unknown source")}}),
          {make_channel(21, FE_ATSC, 1), make_channel(22, FE_ATSC, 0)});

    EpgThread thread(frontend(), channels, configuration, events, 5000);
    thread.start();
    ASSERT_TRUE(wait_until([&] { return guide(1).size() == 2; }, 6000));
    const EpgEventList events = guide(1).get_list(0, get_utc_time() + 100 * HOUR);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(5, events.front().event_id);
    EXPECT_EQ(static_cast<time_t>(gps_start) + gps_epoch + timezone - 15, events.front().start_time);
    EXPECT_EQ(3600, events.front().duration);
    EXPECT_EQ("Noon", events.back().get_default_text().title.raw());
    // An unknown source_id is looked up as service 0.
    EXPECT_TRUE(wait_until([&] { return guide(0).size() == 1; }, 5000));
}

TEST_F(EpgThreadTest, EndsAtOnceWithoutEventTables)
{
    const Bytes stt = section(0xCD, join({u16(0), {0xC1, 0x00, 0x00, 0x00}, u16(0x4A00), u16(0x0000), {15},
                                          u16(0x0000)}));
    const Bytes vct = section(0xC8, join({u16(0x0801), {0xC1, 0x00, 0x00, 0x00}, {0}, {0xFC, 0x00}}));
    const Bytes mgt = section(0xC7, join({u16(0), {0xC1, 0x00, 0x00, 0x00}, u16(0), {0xF0, 0x00}}));
    mount("ATSC", make_mux({{0x1FFB, stt}, {0x1FFB, vct}, {0x1FFB, mgt}}), {make_channel(21, FE_ATSC, 1)});
    EpgThread thread(frontend(), channels, configuration, events, 5000);
    thread.start();
    EXPECT_TRUE(wait_until([&] { return thread.is_terminated(); }, 3000));
}

TEST_F(EpgThreadTest, FrontendThreadRunsItWhileTunedUnlessDisabled)
{
    const time_t now = time(nullptr);
    const Bytes news = eit(0x4E, 101, 1, {{1, now, 1, short_event("eng", "News", "")}});
    mount("DVB-T", make_mux({{0x12, news}}), {make_channel(11, FE_OFDM, 101)});
    Channel& channel = channel_of(101);

    for (bool disabled : {true, false})
    {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        // What the core gives its threads with and without --disable-epg-thread.
        OwnStreamingContext streaming(
            5000, disabled ? EpgCollectorFactory() : make_epg_thread_factory(channels, configuration, 5000));
        FrontendThread thread(frontend(), streaming.context);
        // Retune so setup_dvb starts the EPG thread.
        thread.start_recording(channel, "", false);
        const std::string path = thread.get_streams().front()->get_filename();
        const bool collected = wait_until([&] { return channel.epg_events.size() == 1; }, disabled ? 1500 : 5000);
        EXPECT_EQ(!disabled, collected);
        thread.stop_recording(channel);
        // The collector tells the frontend thread's own channel.
        EXPECT_EQ(!disabled, guide_news(streaming.events) > 0);
        heard.clear();
        unlink(path.c_str());
    }
}

TEST_F(EpgThreadTest, StoppedStreamManagerCollectsNothingWhileTheChannelsAreReplaced)
{
    const time_t now = time(nullptr);
    const Bytes news = eit(0x4E, 101, 1, {{1, now, HOUR, short_event("eng", "News", "")}});
    mount("DVB-T", make_mux({{0x12, news}}), {make_channel(11, FE_OFDM, 101)});
    OwnStreamingContext streaming(5000, make_epg_thread_factory(channels, configuration, 5000));
    StreamManager manager;
    manager.create(devices->get_frontends(), streaming.context);
    manager.start();
    manager.start_display(channel_of(101));
    ASSERT_TRUE(wait_until([&] { return guide(101).size() == 1; }, 5000));
    manager.stop_display();
    manager.stop_and_wait();
    streaming.events.deliver();

    // What the main window does around a new channel list.
    channels.clear();
    channels.add_channel(make_channel(11, FE_OFDM, 101));
    EXPECT_FALSE(wait_until([&] { return guide(101).size() != 0; }, 1500));
    EXPECT_EQ(0u, streaming.events.get_pending());
}
