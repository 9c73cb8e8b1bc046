#include "dvb/tuning_properties.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<uint32_t, uint32_t>> Commands;

Commands commands_of(const std::vector<dtv_property>& properties)
{
    Commands commands;
    for (const dtv_property& property : properties)
    {
        commands.push_back({property.cmd, property.u.data});
    }
    return commands;
}

Transponder make_t2()
{
    Transponder transponder;
    transponder.set_delivery_system(SYS_DVBT2);
    transponder.frontend_parameters.frequency = 690000000;
    transponder.frontend_parameters.inversion = INVERSION_AUTO;
    dvb_ofdm_parameters& ofdm = transponder.frontend_parameters.u.ofdm;
    ofdm.bandwidth = BANDWIDTH_1_712_MHZ;
    ofdm.code_rate_HP = FEC_AUTO;
    ofdm.code_rate_LP = FEC_AUTO;
    ofdm.constellation = QAM_256;
    ofdm.transmission_mode = TRANSMISSION_MODE_32K;
    ofdm.guard_interval = GUARD_INTERVAL_19_256;
    ofdm.hierarchy_information = HIERARCHY_NONE;
    transponder.stream_id = 1;
    return transponder;
}

Transponder make_s2()
{
    Transponder transponder;
    transponder.set_delivery_system(SYS_DVBS2);
    transponder.frontend_parameters.frequency = 11494000;
    transponder.frontend_parameters.u.qpsk.symbol_rate = 22000000;
    transponder.frontend_parameters.u.qpsk.fec_inner = FEC_2_3;
    transponder.satellite_modulation = PSK_8;
    transponder.rolloff = ROLLOFF_20;
    transponder.pilot = PILOT_ON;
    return transponder;
}

// Each system sends its own parameters, the second generations their
// stream id, DVB-S2 a scrambling code other than the default; DTV_TUNE comes last, the frequency is the one given (the
// intermediate one for satellites).
TEST(TuningProperties, EachSystemSendsItsParameters)
{
    Transponder t = make_t2();
    t.set_delivery_system(SYS_DVBT);
    Transponder s = make_s2();
    s.set_delivery_system(SYS_DVBS);
    Transponder scrambled = make_s2();
    scrambled.stream_id = 2;
    scrambled.scrambling_sequence_index = 131070;
    Transponder annex_b;
    annex_b.frontend_type = FE_ATSC;
    annex_b.frontend_parameters.frequency = 57000000;
    annex_b.frontend_parameters.u.vsb.modulation = QAM_256;
    struct Case
    {
        const char* what;
        Transponder transponder;
        uint32_t frequency;
        Commands expected;
    };
    const Commands terrestrial = {{DTV_BANDWIDTH_HZ, 1712000}, {DTV_CODE_RATE_HP, FEC_AUTO},
                                  {DTV_CODE_RATE_LP, FEC_AUTO}, {DTV_MODULATION, QAM_256},
                                  {DTV_TRANSMISSION_MODE, TRANSMISSION_MODE_32K},
                                  {DTV_GUARD_INTERVAL, GUARD_INTERVAL_19_256}, {DTV_HIERARCHY, HIERARCHY_NONE}};
    auto with = [](Commands head, const Commands& middle, const Commands& tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Case cases[] = {
        {"DVB-T2", make_t2(), 690000000,
         with({{DTV_DELIVERY_SYSTEM, SYS_DVBT2}, {DTV_FREQUENCY, 690000000}, {DTV_INVERSION, INVERSION_AUTO}},
              terrestrial, {{DTV_STREAM_ID, 1}, {DTV_TUNE, 0}})},
        {"DVB-T", t, 690000000,
         with({{DTV_DELIVERY_SYSTEM, SYS_DVBT}, {DTV_FREQUENCY, 690000000}, {DTV_INVERSION, INVERSION_AUTO}},
              terrestrial, {{DTV_TUNE, 0}})},
        {"DVB-S2", make_s2(), 1744000,
         {{DTV_DELIVERY_SYSTEM, SYS_DVBS2}, {DTV_FREQUENCY, 1744000}, {DTV_INVERSION, INVERSION_OFF},
          {DTV_SYMBOL_RATE, 22000000}, {DTV_INNER_FEC, FEC_2_3}, {DTV_MODULATION, PSK_8},
          {DTV_ROLLOFF, ROLLOFF_20}, {DTV_PILOT, PILOT_ON}, {DTV_STREAM_ID, NO_STREAM_ID_FILTER}, {DTV_TUNE, 0}}},
        {"DVB-S2 multistream with its scrambling code", scrambled, 1744000,
         {{DTV_DELIVERY_SYSTEM, SYS_DVBS2}, {DTV_FREQUENCY, 1744000}, {DTV_INVERSION, INVERSION_OFF},
          {DTV_SYMBOL_RATE, 22000000}, {DTV_INNER_FEC, FEC_2_3}, {DTV_MODULATION, PSK_8},
          {DTV_ROLLOFF, ROLLOFF_20}, {DTV_PILOT, PILOT_ON}, {DTV_STREAM_ID, 2},
          {DTV_SCRAMBLING_SEQUENCE_INDEX, 131070}, {DTV_TUNE, 0}}},
        {"DVB-S", s, 1744000,
         {{DTV_DELIVERY_SYSTEM, SYS_DVBS}, {DTV_FREQUENCY, 1744000}, {DTV_INVERSION, INVERSION_OFF},
          {DTV_SYMBOL_RATE, 22000000}, {DTV_INNER_FEC, FEC_2_3}, {DTV_TUNE, 0}}},
        {"North American cable", annex_b, 57000000,
         {{DTV_DELIVERY_SYSTEM, SYS_DVBC_ANNEX_B}, {DTV_FREQUENCY, 57000000}, {DTV_INVERSION, INVERSION_OFF},
          {DTV_MODULATION, QAM_256}, {DTV_TUNE, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, commands_of(make_tuning_properties(c.transponder, c.frequency)));
    }
}

TEST(TuningProperties, StatisticsKeepTheirScale)
{
    struct Case
    {
        const char* what;
        uint8_t length;
        uint8_t scale; // enum fecap_scale_params
        int64_t value;
        bool filled;
        int figure;
    };
    const Case cases[] = {
        {"relative", 1, FE_SCALE_RELATIVE, 41000, true, 41000},
        {"decibel in the range", 1, FE_SCALE_DECIBEL, 20000, true, 32768},
        {"decibel below", 1, FE_SCALE_DECIBEL, -5000, true, 0},
        {"decibel above", 1, FE_SCALE_DECIBEL, 60000, true, 65535},
        {"not available", 1, FE_SCALE_NOT_AVAILABLE, 7, false, -1},
        {"a counter is no level", 1, FE_SCALE_COUNTER, 7, false, -1},
        {"no figure", 0, FE_SCALE_RELATIVE, 7, false, -1},
        {"a length beyond the array", MAX_DTV_STATS + 1, FE_SCALE_RELATIVE, 7, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dtv_property property = {};
        property.cmd = DTV_STAT_CNR;
        property.u.st.len = c.length;
        property.u.st.stat[0].scale = c.scale;
        if (c.scale == FE_SCALE_DECIBEL)
        {
            property.u.st.stat[0].svalue = c.value;
        }
        else
        {
            property.u.st.stat[0].uvalue = c.value;
        }
        int figure = -1;
        EXPECT_EQ(c.filled, read_statistic(property, 0, 40, figure));
        EXPECT_EQ(c.figure, figure);
    }
}

TEST(TuningProperties, BandwidthInHertz)
{
    const std::pair<fe_bandwidth_t, uint32_t> cases[] = {
        {BANDWIDTH_8_MHZ, 8000000}, {BANDWIDTH_7_MHZ, 7000000}, {BANDWIDTH_6_MHZ, 6000000},
        {BANDWIDTH_5_MHZ, 5000000}, {BANDWIDTH_10_MHZ, 10000000}, {BANDWIDTH_1_712_MHZ, 1712000},
        {BANDWIDTH_AUTO, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.second, get_bandwidth_hz(c.first)) << c.first;
    }
}

}
