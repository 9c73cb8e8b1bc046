#include <gtest/gtest.h>

#include "core/exception.h"
#include "dvb/channels_conf_line.h"
#include "dvb/initial_tuning_file_line.h"
#include "dvb/tuning_names.h"

#include <linux/dvb/frontend.h>

namespace {

struct NameCase
{
    const char* table_name;
    const StringTable* table;
    const char* text;
    int expected; // -1: the name must be refused
};

const NameCase name_cases[] = {
    {"channels.conf fec", channels_conf_fec_table, "FEC_3_4", FEC_3_4},
    {"channels.conf fec", channels_conf_fec_table, "fec_3_4", -1},
    {"channels.conf fec", channels_conf_fec_table, "FEC_AUTO", FEC_AUTO},
    {"channels.conf fec", channels_conf_fec_table, "3/4", -1},
    {"channels.conf modulation", channels_conf_modulation_table, "QAM_64", QAM_64},
    {"channels.conf modulation", channels_conf_modulation_table, "QAM64", -1},
    {"channels.conf modulation", channels_conf_modulation_table, "VSB_8", VSB_8},
    {"channels.conf modulation", channels_conf_modulation_table, "8VSB", VSB_8},
    {"channels.conf inversion", channels_conf_inversion_table, "INVERSION_AUTO", INVERSION_AUTO},
    {"channels.conf bandwidth", channels_conf_bandwidth_table, "BANDWIDTH_7_MHZ", BANDWIDTH_7_MHZ},
    {"channels.conf bandwidth", channels_conf_bandwidth_table, "7MHz", -1},
    {"channels.conf transmission mode", channels_conf_transmission_mode_table,
     "TRANSMISSION_MODE_8K", TRANSMISSION_MODE_8K},
    {"channels.conf guard interval", channels_conf_guard_interval_table,
     "GUARD_INTERVAL_1_32", GUARD_INTERVAL_1_32},
    {"channels.conf hierarchy", channels_conf_hierarchy_table, "HIERARCHY_4", HIERARCHY_4},
    {"channels.conf polarisation", channels_conf_polarisation_table, "v", 1},
    {"channels.conf polarisation", channels_conf_polarisation_table, "h", 0},
    {"channels.conf polarisation", channels_conf_polarisation_table, "V", -1},
    {"initial tuning fec", initial_tuning_file_fec_table, "3/4", FEC_3_4},
    {"initial tuning fec", initial_tuning_file_fec_table, "NONE", FEC_NONE},
    {"initial tuning fec", initial_tuning_file_fec_table, "9/10", FEC_9_10},
    {"initial tuning fec", initial_tuning_file_fec_table, "FEC_3_4", -1},
    {"initial tuning modulation", initial_tuning_file_modulation_table, "QAM64", QAM_64},
    {"initial tuning modulation", initial_tuning_file_modulation_table, "QAM_64", -1},
    {"initial tuning modulation", initial_tuning_file_modulation_table, "AUTO", QAM_AUTO},
    {"initial tuning modulation", initial_tuning_file_modulation_table, "8VSB", VSB_8},
    {"initial tuning bandwidth", initial_tuning_file_bandwidth_table, "6MHz", BANDWIDTH_6_MHZ},
    {"initial tuning transmission mode", initial_tuning_file_transmission_mode_table, "2k",
     TRANSMISSION_MODE_2K},
    {"initial tuning transmission mode", initial_tuning_file_transmission_mode_table, "2K", -1},
    {"initial tuning guard interval", initial_tuning_file_guard_interval_table, "1/8",
     GUARD_INTERVAL_1_8},
    {"initial tuning hierarchy", initial_tuning_file_hierarchy_table, "4", HIERARCHY_4},
    {"initial tuning polarisation", initial_tuning_file_polarisation_table, "R", 1},
    {"initial tuning polarisation", initial_tuning_file_polarisation_table, "V", 1},
    {"initial tuning polarisation", initial_tuning_file_polarisation_table, "L", 0},
    {"initial tuning polarisation", initial_tuning_file_polarisation_table, "H", 0},
    {"initial tuning polarisation", initial_tuning_file_polarisation_table, "v", -1},
    {"DVBv5 modulation", dvbv5_modulation_table, "QAM/256", QAM_256},
    {"DVBv5 modulation", dvbv5_modulation_table, "PSK/8", PSK_8},
    {"DVBv5 modulation", dvbv5_modulation_table, "APSK/32", APSK_32},
    {"DVBv5 modulation", dvbv5_modulation_table, "8PSK", -1},
    {"DVBv5 bandwidth", dvbv5_bandwidth_table, "1712000", BANDWIDTH_1_712_MHZ},
    {"DVBv5 bandwidth", dvbv5_bandwidth_table, "10000000", BANDWIDTH_10_MHZ},
    {"DVBv5 bandwidth", dvbv5_bandwidth_table, "1.712", -1},
    {"DVBv5 pilot", dvbv5_pilot_table, "ON", PILOT_ON},
    {"DVBv5 pilot", dvbv5_pilot_table, "on", -1},
    {"channels.conf modulation", channels_conf_modulation_table, "APSK_16", APSK_16},
    {"channels.conf transmission mode", channels_conf_transmission_mode_table,
     "TRANSMISSION_MODE_32K", TRANSMISSION_MODE_32K},
    {"channels.conf guard interval", channels_conf_guard_interval_table,
     "GUARD_INTERVAL_19_256", GUARD_INTERVAL_19_256},
    {"channels.conf bandwidth", channels_conf_bandwidth_table, "BANDWIDTH_1_712_MHZ", BANDWIDTH_1_712_MHZ},
    {"channels.conf roll-off", channels_conf_rolloff_table, "ROLLOFF_20", ROLLOFF_20},
    {"channels.conf pilot", channels_conf_pilot_table, "PILOT_OFF", PILOT_OFF},
    {"initial tuning modulation", initial_tuning_file_modulation_table, "8PSK", PSK_8},
    {"initial tuning modulation", initial_tuning_file_modulation_table, "16APSK", APSK_16},
    {"initial tuning modulation", initial_tuning_file_modulation_table, "PSK/8", -1},
    {"initial tuning transmission mode", initial_tuning_file_transmission_mode_table, "32k",
     TRANSMISSION_MODE_32K},
    {"initial tuning transmission mode", initial_tuning_file_transmission_mode_table, "1k",
     TRANSMISSION_MODE_1K},
    {"initial tuning guard interval", initial_tuning_file_guard_interval_table, "19/128",
     GUARD_INTERVAL_19_128},
    {"initial tuning guard interval", initial_tuning_file_guard_interval_table, "1/128",
     GUARD_INTERVAL_1_128},
    {"initial tuning bandwidth", initial_tuning_file_bandwidth_table, "1.712MHz", BANDWIDTH_1_712_MHZ},
    {"initial tuning roll-off", initial_tuning_file_rolloff_table, "20", ROLLOFF_20},
    {"initial tuning roll-off", initial_tuning_file_rolloff_table, "0.20", ROLLOFF_20},
    {"initial tuning roll-off", initial_tuning_file_rolloff_table, "0.2", -1},
    {"DVBv5 polarisation", dvbv5_polarisation_table, "RIGHT", 1},
    {"DVBv5 polarisation", dvbv5_polarisation_table, "LEFT", 0},
    {"DVBv5 transmission mode", dvbv5_transmission_mode_table, "8K", TRANSMISSION_MODE_8K},
    {"DVBv5 transmission mode", dvbv5_transmission_mode_table, "32K", TRANSMISSION_MODE_32K},
    {"DVBv5 transmission mode", dvbv5_transmission_mode_table, "32k", -1},
    {"DVBv5 inversion", dvbv5_inversion_table, "OFF", INVERSION_OFF},
};

TEST(TuningNames, TranslateExactNamesAndRefuseOthers)
{
    for (const NameCase& c : name_cases)
    {
        SCOPED_TRACE(std::string(c.table_name) + " '" + c.text + "'");
        if (c.expected < 0)
        {
            try
            {
                get_value(c.table, c.text);
                ADD_FAILURE() << "accepted";
            }
            catch (const Exception& exception)
            {
                EXPECT_EQ(Glib::ustring::compose("Failed to find a value for '%1'", c.text),
                          exception.what());
            }
        }
        else
        {
            EXPECT_EQ(c.expected, get_value(c.table, c.text));
        }
    }
}

TEST(TuningNames, ChannelsConfLineFieldsAndNames)
{
    ChannelsConfLine line("BBC ONE:506000000:INVERSION_AUTO:BANDWIDTH_8_MHZ:FEC_2_3:FEC_NONE:"
                          "QAM_64:TRANSMISSION_MODE_8K:GUARD_INTERVAL_1_32:HIERARCHY_NONE:101:102:4164\n");
    ASSERT_EQ(13, line.get_count());
    EXPECT_EQ("BBC ONE", line.get_text(0));
    EXPECT_EQ(506000000, line.get_int(1));
    EXPECT_EQ(INVERSION_AUTO, line.get_inversion(2));
    EXPECT_EQ(BANDWIDTH_8_MHZ, line.get_bandwidth(3));
    EXPECT_EQ(FEC_2_3, line.get_fec(4));
    EXPECT_EQ(FEC_NONE, line.get_fec(5));
    EXPECT_EQ(QAM_64, line.get_modulation(6));
    EXPECT_EQ(TRANSMISSION_MODE_8K, line.get_transmission_mode(7));
    EXPECT_EQ(GUARD_INTERVAL_1_32, line.get_guard_interval(8));
    EXPECT_EQ(HIERARCHY_NONE, line.get_hierarchy(9));
    // The service id still carries the line break; get_int stops before it.
    EXPECT_EQ("4164\n", line.get_text(12));
    EXPECT_EQ(4164, line.get_int(12));
    EXPECT_THROW(line.get_modulation(0), Exception);
}

TEST(TuningNames, ChannelsConfLineDropsEmptyFieldsAndReadsNoDigitsAsZero)
{
    ChannelsConfLine line("Sat 1:11954::h:0:27500:x:2:28006");
    ASSERT_EQ(8, line.get_count());
    EXPECT_EQ("h", line.get_text(2));
    EXPECT_EQ(1, ChannelsConfLine("v").get_polarisation(0));
    EXPECT_EQ("x", line.get_text(5));
    EXPECT_EQ(0, line.get_int(5));
}

TEST(TuningNames, InitialTuningFileLineSplitsAtRunsOfBlanks)
{
    const char* lines[] = {
        "T 506000000 8MHz 3/4 NONE QAM64 8k 1/32 NONE",
        "T\t506000000\t8MHz\t3/4\tNONE\tQAM64\t8k\t1/32\tNONE",
        "T  506000000 \t 8MHz   3/4\t\tNONE QAM64 8k 1/32 NONE",
    };
    for (const char* text : lines)
    {
        SCOPED_TRACE(text);
        InitialTuningFileLine line(text);
        ASSERT_EQ(9, line.get_count());
        EXPECT_EQ("T", line.get_text(0));
        EXPECT_EQ(506000000, line.get_int(1));
        EXPECT_EQ(BANDWIDTH_8_MHZ, line.get_bandwidth(2));
        EXPECT_EQ(FEC_3_4, line.get_fec(3));
        EXPECT_EQ(FEC_NONE, line.get_fec(4));
        EXPECT_EQ(QAM_64, line.get_modulation(5));
        EXPECT_EQ(TRANSMISSION_MODE_8K, line.get_transmission_mode(6));
        EXPECT_EQ(GUARD_INTERVAL_1_32, line.get_guard_interval(7));
        EXPECT_EQ(HIERARCHY_NONE, line.get_hierarchy(8));
    }
    InitialTuningFileLine satellite("S 11954000 R 27500000 3/4");
    EXPECT_EQ(1, satellite.get_polarisation(2));
    EXPECT_THROW(satellite.get_polarisation(0), Exception);
}

TEST(TuningNames, TwentiethFieldHoldsTheRestOfTheLine)
{
    Glib::ustring text;
    for (int i = 0; i < 25; i++)
    {
        text += Glib::ustring::compose("%1:", i);
    }
    ChannelsConfLine line(text);
    ASSERT_EQ(20, line.get_count());
    EXPECT_EQ("18", line.get_text(18));
    EXPECT_EQ("19:20:21:22:23:24:", line.get_text(19));
}

}
