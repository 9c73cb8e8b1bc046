#include "dvb/channel.h"

#include <gtest/gtest.h>

namespace {

Channel make_channel(fe_type_t type, int service_id, unsigned int frequency)
{
    Channel channel;
    channel.transponder.frontend_type = type;
    channel.transponder.frontend_parameters.frequency = frequency;
    channel.service_id = service_id;
    return channel;
}

TEST(ChannelTest, Defaults)
{
    Channel channel;
    EXPECT_EQ(0u, channel.channel_id);
    EXPECT_EQ("", channel.name);
    EXPECT_EQ("", channel.mrl);
    EXPECT_EQ(0, channel.service_id);
    EXPECT_EQ(FE_OFDM, channel.transponder.frontend_type);
    EXPECT_EQ(0u, channel.get_transponder_frequency());
    EXPECT_EQ(0, channel.transponder.polarisation);
    EXPECT_EQ(0u, channel.epg_events.size());
    EXPECT_TRUE(channel.epg_events.is_dirty());
}

TEST(ChannelTest, EqualityFollowsTheLeftHandDeliverySystem)
{
    Channel t1 = make_channel(FE_OFDM, 100, 578000000);
    t1.transponder.frontend_parameters.u.ofdm.bandwidth = BANDWIDTH_8_MHZ;

    Channel other_frequency = t1;
    other_frequency.transponder.frontend_parameters.frequency = 586000000;
    Channel other_service = t1;
    other_service.service_id = 101;
    Channel other_bandwidth = t1;
    other_bandwidth.transponder.frontend_parameters.u.ofdm.bandwidth = BANDWIDTH_7_MHZ;
    Channel other_guard = t1;
    other_guard.transponder.frontend_parameters.u.ofdm.guard_interval = GUARD_INTERVAL_1_8;
    Channel renamed = t1;
    renamed.channel_id = 9;
    renamed.name = "Other";
    renamed.sort_order = 4;
    renamed.mrl = "dvb://x";

    Channel s1 = make_channel(FE_QPSK, 100, 11836000);
    Channel s1_vertical = s1;
    s1_vertical.transponder.polarisation = 1;

    // Same frequency and service, but a DVB-S channel compares frequency
    // and polarisation, while DVB-T compares the bandwidth.
    Channel s_on_t = make_channel(FE_QPSK, 100, 578000000);
    s_on_t.transponder.frontend_parameters.u.ofdm.bandwidth = BANDWIDTH_7_MHZ;

    struct Case
    {
        const char* what;
        const Channel& left;
        const Channel& right;
        bool equal;
    };
    const Case cases[] = {
        { "other frequency", t1, other_frequency, false },
        { "other service", t1, other_service, false },
        { "other bandwidth", t1, other_bandwidth, false },
        { "other guard interval", t1, other_guard, true },
        { "other id, name, order, mrl", t1, renamed, true },
        { "other polarisation", s1, s1_vertical, false },
        { "DVB-T left of DVB-S", t1, s_on_t, false },
        { "DVB-S left of DVB-T", s_on_t, t1, true },
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(test.equal, test.left == test.right) << test.what;
        EXPECT_EQ(!test.equal, test.left != test.right) << test.what;
    }
}

TEST(ChannelTest, TextIsTheNameAndTheCurrentTitle)
{
    Channel channel;
    channel.name = "Film & Serie";
    EXPECT_EQ("Film & Serie", channel.get_text());

    time_t now = get_utc_time();
    EpgEvent past;
    past.event_id = 1;
    past.start_time = now - 7200;
    past.duration = 3600;
    past.texts.push_back({ 0, 0, "eng", "Old news", "", "" });
    channel.epg_events.add(past);
    EXPECT_EQ("Film & Serie", channel.get_text());

    EpgEvent current;
    current.event_id = 2;
    current.start_time = now - 60;
    current.duration = 3600;
    current.texts.push_back({ 0, 0, "eng", "Tom & Jerry", "", "" });
    channel.epg_events.add(current);
    EXPECT_EQ("Film & Serie - Tom & Jerry", channel.get_text());
}

}
