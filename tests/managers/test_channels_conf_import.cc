#include <gtest/gtest.h>

#include <glib.h>

#include "core/exception.h"
#include "managers/channels_conf_import.h"
#include "tests/managers/scan_fixtures.h"

namespace {

// "sort-order name service-id | transponder"; the transponder as in
// describe(): "T freq inv bw hp lp constellation mode guard hierarchy",
// "C freq inv sr fec modulation", "S freq inv pol sr fec", "A freq inv modulation".
std::string describe(const Channel& channel)
{
    return std::to_string(channel.sort_order) + " " + channel.name.raw() + " " +
           std::to_string(channel.service_id) + " | " + ::describe(channel.transponder);
}

struct Import
{
    std::vector<std::string> channels;
    std::string error;
};

Import import(const std::string& path, fe_type_t type)
{
    Import result;
    try
    {
        import_channels_conf(path, type, [&](const Channel& channel) {
            EXPECT_EQ(type, channel.transponder.frontend_type);
            EXPECT_EQ(0u, channel.channel_id);
            result.channels.push_back(describe(channel));
        });
    }
    catch (const Exception& exception)
    {
        result.error = exception.what();
    }
    return result;
}

struct ImportCase
{
    const char* description;
    fe_type_t type;
    const char* content;
    std::vector<std::string> expected; // imported before any error
    const char* error;                 // "" when the import completes
};

const char* const terrestrial_line =
    "BBC ONE:506000000:INVERSION_AUTO:BANDWIDTH_8_MHZ:FEC_2_3:FEC_NONE:QAM_64:TRANSMISSION_MODE_8K:"
    "GUARD_INTERVAL_1_32:HIERARCHY_NONE:101:102:4164\n";

const ImportCase import_cases[] = {
    {"DVB-T", FE_OFDM, terrestrial_line, {"1 BBC ONE 4164 | T 506000000 2 0 2 0 3 1 0 0"}, ""},
    {"DVB-T file on a DVB-C frontend", FE_QAM, terrestrial_line, {}, "Invalid parameter count on line 1"},
    {"DVB-S, older layout in MHz and ksymbol/s", FE_QPSK,
     "Das Erste:11954:h:0:27500:101:102:28106\nZDF:11953:v:1:27500:110:120:28006\n",
     {"1 Das Erste 28106 | S 11954000 2 0 27500000 9", "2 ZDF 28006 | S 11953000 2 1 27500000 9"}, ""},
    {"DVB-S, older layout on a DVB-T frontend", FE_OFDM, "Das Erste:11954:h:0:27500:101:102:28106\n", {},
     "Invalid parameter count on line 1"},
    {"DVB-S, today's layout in kHz and symbol/s", FE_QPSK,
     "Astra Eins:11954000:H:27500000:1101:1102:28006\nCirc:12000000:L:27500000:1:2:5\n"
     "Circ2:12100000:R:27500000:0:0:6",
     {"1 Astra Eins 28006 | S 11954000 2 0 27500000 9", "2 Circ 5 | S 12000000 2 0 27500000 9",
      "3 Circ2 6 | S 12100000 2 1 27500000 9"},
     ""},
    {"DVB-S polarisation letters belong to their layout", FE_QPSK, "Sat:11954:H:0:27500:101:102:28106\n", {},
     "Failed to find a value for 'H'"},
    {"DVB-S, six fields", FE_QPSK, "Sat:11954000:H:27500000:1101:1102\n", {}, "Invalid parameter count on line 1"},
    {"DVB-C", FE_QAM, "Kabel Eins:410000000:INVERSION_OFF:6900000:FEC_NONE:QAM_256:201:202:53621\r\n",
     {"1 Kabel Eins 53621 | C 410000000 0 6900000 0 5"}, ""},
    {"ATSC, both spellings of 8-VSB", FE_ATSC,
     "KABC-DT:177028615:8VSB:49:52:3\nKCOP:183028615:VSB_8:49:52:4\nCable:57000000:QAM_256:0:0:8\n",
     {"1 KABC-DT 3 | A 177028615 2 7", "2 KCOP 4 | A 183028615 2 7", "3 Cable 8 | A 57000000 2 5"}, ""},
    {"empty lines are skipped but counted", FE_ATSC, "\n\nKABC-DT:177028615:8VSB:49:52:3\n\n",
     {"3 KABC-DT 3 | A 177028615 2 7"}, ""},
    {"a line of one field is skipped", FE_ATSC, "# ATSC channels\nKABC-DT:177028615:8VSB:49:52:3\n",
     {"2 KABC-DT 3 | A 177028615 2 7"}, ""},
    {"a wrong count later keeps the earlier channels", FE_ATSC,
     "A:177028615:8VSB:49:52:3\nB:177028615:8VSB:49:52:4\nC:177028615:8VSB:49:52\nD:177028615:8VSB:49:52:6\n",
     {"1 A 3 | A 177028615 2 7", "2 B 4 | A 177028615 2 7"}, "Invalid parameter count on line 3"},
    // Empty fields are dropped when a line is split: the one left empty is named, not the count.
    {"a channel without a name", FE_OFDM,
     "A:506000000:INVERSION_AUTO:BANDWIDTH_8_MHZ:FEC_2_3:FEC_NONE:QAM_64:TRANSMISSION_MODE_8K:"
     "GUARD_INTERVAL_1_32:HIERARCHY_NONE:101:102:4164\n"
     ":506000000:INVERSION_AUTO:BANDWIDTH_8_MHZ:FEC_2_3:FEC_NONE:QAM_64:TRANSMISSION_MODE_8K:"
     "GUARD_INTERVAL_1_32:HIERARCHY_NONE:101:102:4165\n",
     {"1 A 4164 | T 506000000 2 0 2 0 3 1 0 0"}, "The channel on line 2 has no name"},
    {"a name of blanks", FE_ATSC, "  :177028615:8VSB:49:52:3\n", {}, "The channel on line 1 has no name"},
    {"an empty field", FE_QAM, "K:410000000:INVERSION_OFF::FEC_NONE:QAM_256:201:202:53621\r\n", {},
     "Field 4 on line 1 is empty"},
    {"an empty field in another system's line is still a wrong count", FE_ATSC,
     "K:410000000:INVERSION_OFF::FEC_NONE:QAM_256:201:202:53621\n", {}, "Invalid parameter count on line 1"},
    {"an unknown name", FE_OFDM,
     "X:506000000:INVERSION_AUTO:BANDWIDTH_8_MHZ:fec_2_3:FEC_NONE:QAM_64:TRANSMISSION_MODE_8K:"
     "GUARD_INTERVAL_1_32:HIERARCHY_NONE:101:102:4164\n",
     {}, "Failed to find a value for 'fec_2_3'"},
    {"short-form names are not channels.conf names", FE_QAM, "K:410000000:INVERSION_OFF:6900000:NONE:QAM256:1:2:3\n",
     {}, "Failed to find a value for 'NONE'"},
    {"a name that is not UTF-8", FE_ATSC, "Caf\xe9:177028615:8VSB:49:52:3\n", {},
     "Failed to read data from file.  Please ensure that the channels file is UTF-8 encoded."},
    {"UTF-8 names", FE_ATSC, "\xd0\x9a\xd0\xb2\xd0\xb8\xd0\xb2\xd0\xb0:177028615:8VSB:49:52:3\n",
     {"1 \xd0\x9a\xd0\xb2\xd0\xb8\xd0\xb2\xd0\xb0 3 | A 177028615 2 7"}, ""},
    // What dvbv5-scan -o DVBV5 writes: blocks named after the services.
    {"DVBv5: DVB-T and two DVB-T2 PLPs, PIDs and comments beside", FE_OFDM,
     "# written by a scan\n[Quiva Eins]\n\tSERVICE_ID = 4164\n\tVIDEO_PID = 101\n\tAUDIO_PID = 102 103\n"
     "\tFREQUENCY = 506000000\n\tINVERSION = AUTO\n\tBANDWIDTH_HZ = 8000000\n\tCODE_RATE_HP = 2/3\n"
     "\tCODE_RATE_LP = NONE\n\tMODULATION = QAM/64\n\tTRANSMISSION_MODE = 8K\n\tGUARD_INTERVAL = 1/32\n"
     "\tHIERARCHY = NONE\n\tDELIVERY_SYSTEM = DVBT\n\n"
     "[Quiva HD #1]\n\tSERVICE_ID = 769\n\tFREQUENCY = 690000000\n\tBANDWIDTH_HZ = 8000000\n"
     "\tMODULATION = QAM/256\n\tTRANSMISSION_MODE = 32K\n\tGUARD_INTERVAL = 19/256\n\tSTREAM_ID = 0\n"
     "\tDELIVERY_SYSTEM = DVBT2\n"
     "[Quiva HD 2]\n\tSERVICE_ID = 770\n\tFREQUENCY = 690000000\n\tSTREAM_ID = 1\n\tDELIVERY_SYSTEM = DVBT2\n",
     {"1 Quiva Eins 4164 | T 506000000 2 0 2 0 3 1 0 0", "2 Quiva HD #1 769 | T2 690000000 2 0 9 9 5 6 7 4 0",
      "3 Quiva HD 2 770 | T2 690000000 2 3 9 9 6 2 4 4 1"},
     ""},
    {"DVBv5: DVB-S2 in kHz beside a DVB-S service; a terrestrial block skipped", FE_QPSK,
     "[Sat HD]\n\tSERVICE_ID = 28106\n\tFREQUENCY = 11494000\n\tPOLARIZATION = HORIZONTAL\n"
     "\tSYMBOL_RATE = 22000000\n\tINNER_FEC = 2/3\n\tMODULATION = PSK/8\n\tROLLOFF = 20\n\tPILOT = AUTO\n"
     "\tDELIVERY_SYSTEM = DVBS2\n\tLNB = UNIVERSAL\n"
     "[Elsewhere]\n\tSERVICE_ID = 1\n\tFREQUENCY = 506000000\n\tDELIVERY_SYSTEM = DVBT\n"
     "[Sat SD]\n\tSERVICE_ID = 28006\n\tFREQUENCY = 11954000\n\tPOLARIZATION = VERTICAL\n"
     "\tSYMBOL_RATE = 27500000\n\tINNER_FEC = 3/4\n\tDELIVERY_SYSTEM = DVBS\n",
     {"1 Sat HD 28106 | S2 11494000 2 0 22000000 2 9 1 2 -1", "3 Sat SD 28006 | S 11954000 2 1 27500000 3"}, ""},
    {"DVBv5: a block without service id keeps the earlier channels", FE_ATSC,
     "[A]\nSERVICE_ID = 3\nFREQUENCY = 177028615\nDELIVERY_SYSTEM = ATSC\n[B]\nFREQUENCY = 177028615\n"
     "DELIVERY_SYSTEM = ATSC\n",
     {"1 A 3 | A 177028615 2 7"}, "Missing SERVICE_ID in the channels file entry 'B'"},
    {"DVBv5: a service id beyond 16 bits", FE_ATSC,
     "[A]\nSERVICE_ID = 65536\nFREQUENCY = 177028615\nDELIVERY_SYSTEM = ATSC\n", {},
     "Invalid SERVICE_ID in the channels file entry 'A': 65536 is out of range"},
    {"DVBv5: a service id that is no number", FE_ATSC,
     "[A]\nSERVICE_ID = 0x10\nFREQUENCY = 177028615\nDELIVERY_SYSTEM = ATSC\n", {},
     "Invalid value '0x10' for SERVICE_ID in the channels file"},
    {"DVBv5: an unknown delivery system", FE_OFDM, "[A]\nSERVICE_ID = 1\nDELIVERY_SYSTEM = DVB-T2\n", {},
     "Unknown delivery system 'DVB-T2' in the channels file"},
    {"DVBv5: a line outside any block", FE_OFDM, "[A]\nSERVICE_ID = 1\nstray\n", {},
     "Quiva cannot process a line in the channels file"},
    {"DVBv5: a frequency no tuner takes", FE_OFDM,
     "[A]\nSERVICE_ID = 1\nFREQUENCY = 4294967296\nDELIVERY_SYSTEM = DVBT\n", {},
     "Invalid FREQUENCY in the channels file entry 'A': 4294967296 is out of range"},
};

TEST(ChannelsConfImport, Layouts)
{
    ScanTestFolder folder;
    for (const ImportCase& c : import_cases)
    {
        SCOPED_TRACE(c.description);
        Import result = import(folder.write("channels.conf", c.content), c.type);
        EXPECT_EQ(c.expected, result.channels);
        EXPECT_EQ(c.error, result.error);
    }
}

// What the wizard asks to pick the tuner for a file.
TEST(ChannelsConfImport, TheFirstChannelLineTellsTheDeliverySystem)
{
    struct Case
    {
        const char* description;
        const char* content;
        bool found;
        fe_type_t type;
        const char* error;
    };
    const Case cases[] = {
        {"DVB-T", terrestrial_line, true, FE_OFDM, ""},
        {"DVB-S, older layout", "# mine\n\nSat:11954:h:0:27500:101:102:28106\n", true, FE_QPSK, ""},
        {"DVB-S, today's layout", "Sat:11954000:H:27500000:1101:1102:28006\n", true, FE_QPSK, ""},
        {"DVB-C", "K:410000000:INVERSION_OFF:6900000:FEC_NONE:QAM_256:201:202:53621\r\n", true, FE_QAM, ""},
        {"ATSC, then a broken line", "KABC-DT:177028615:8VSB:49:52:3\nshort:1\n", true, FE_ATSC, ""},
        {"no channel line", "\n# nothing\n", false, FE_OFDM, ""},
        {"a count of no layout", "\nA:1:2:3:4\n", false, FE_OFDM, "Invalid parameter count on line 2"},
        {"a channel without a name", ":177028615:8VSB:49:52:3\n", false, FE_OFDM, "The channel on line 1 has no name"},
    };
    ScanTestFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        fe_type_t type = FE_OFDM;
        std::string error;
        bool found = false;
        try
        {
            found = find_channels_conf_type(folder.write("channels.conf", c.content), type);
        }
        catch (const Exception& exception)
        {
            error = exception.what();
        }
        EXPECT_EQ(c.found, found);
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.error, error);
    }
}

TEST(ChannelsConfImport, MissingFile)
{
    Import result = import("/nonexistent/quiva/channels.conf", FE_OFDM);
    EXPECT_TRUE(result.channels.empty());
    EXPECT_NE("", result.error);
}

}
