#include "dvb/channel.h"

#include "core/exception.h"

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

    // Same frequency, service and bandwidth bytes, another system.
    Channel s_on_t = make_channel(FE_QPSK, 100, 578000000);
    s_on_t.transponder.frontend_parameters.u.ofdm.bandwidth = BANDWIDTH_8_MHZ;

    // Two PLPs on one frequency are two transponders; DVB-T and DVB-T2 on
    // one frequency as well.
    Channel t2_plp0 = t1;
    t2_plp0.transponder.set_delivery_system(SYS_DVBT2);
    t2_plp0.transponder.stream_id = 0;
    Channel t2_plp1 = t2_plp0;
    t2_plp1.transponder.stream_id = 1;
    Channel t2_no_plp = t2_plp0;
    t2_no_plp.transponder.stream_id = NO_STREAM_ID_FILTER;
    Channel t2_other_mode = t2_plp0;
    t2_other_mode.transponder.frontend_parameters.u.ofdm.transmission_mode = TRANSMISSION_MODE_32K;
    Channel s2 = s1;
    s2.transponder.set_delivery_system(SYS_DVBS2);
    s2.transponder.satellite_modulation = PSK_8;
    Channel s2_rolloff = s2;
    s2_rolloff.transponder.rolloff = ROLLOFF_20;
    // A family set by hand afterwards takes the system with it.
    Channel t2_made_cable = t2_plp0;
    t2_made_cable.transponder.frontend_type = FE_QAM;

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
        { "DVB-S left of DVB-T", s_on_t, t1, false },
        { "DVB-T left of DVB-T2", t1, t2_plp0, false },
        { "DVB-T2 left of DVB-T", t2_plp0, t1, false },
        { "other PLP", t2_plp0, t2_plp1, false },
        { "PLP 0 and no PLP", t2_plp0, t2_no_plp, true },
        { "PLP 1 and no PLP", t2_plp1, t2_no_plp, false },
        { "other T2 transmission mode", t2_plp0, t2_other_mode, true },
        { "DVB-S left of DVB-S2", s1, s2, false },
        { "other roll-off", s2, s2_rolloff, true },
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(test.equal, test.left == test.right) << test.what;
        EXPECT_EQ(!test.equal, test.left != test.right) << test.what;
    }
}

TEST(ChannelTest, DeliverySystemFollowsTheFamily)
{
    Transponder transponder;
    EXPECT_EQ(SYS_DVBT, transponder.get_delivery_system());
    transponder.set_delivery_system(SYS_DVBS2);
    EXPECT_EQ(FE_QPSK, transponder.frontend_type);
    EXPECT_EQ(SYS_DVBS2, transponder.get_delivery_system());
    transponder.frontend_type = FE_QAM;
    EXPECT_EQ(SYS_DVBC_ANNEX_A, transponder.get_delivery_system());
    transponder.set_delivery_system(SYS_ATSC);
    EXPECT_EQ(FE_ATSC, transponder.frontend_type);
    transponder.frontend_parameters.u.vsb.modulation = VSB_8;
    EXPECT_EQ(SYS_ATSC, transponder.get_delivery_system());
    transponder.frontend_parameters.u.vsb.modulation = QAM_256;
    EXPECT_EQ(SYS_DVBC_ANNEX_B, transponder.get_delivery_system());
    EXPECT_THROW(transponder.set_delivery_system(SYS_ISDBT), Exception);
    EXPECT_EQ(SYS_DVBC_ANNEX_B, transponder.get_delivery_system());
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
