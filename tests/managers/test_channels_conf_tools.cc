#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/exception.h"
#include "managers/channels_conf_import.h"
#include "tests/managers/scan_fixtures.h"
#include "tests/support/child_process.h"

// channels.conf files as today's tools write them: DVBv5 channel files
// converted by dvb-format-convert (v4l-utils) into the zap format.

namespace {

struct ToolCase
{
    const char* delivery_system; // dvb-format-convert's -s
    fe_type_t type;
    const char* dvbv5;
    std::vector<std::string> expected; // as describe() below
};

const ToolCase tool_cases[] = {
    {"DVBT", FE_OFDM,
     "[BBC ONE]\n\tSERVICE_ID = 4164\n\tVIDEO_PID = 101\n\tAUDIO_PID = 102 106\n\tDELIVERY_SYSTEM = DVBT\n"
     "\tFREQUENCY = 506000000\n\tBANDWIDTH_HZ = 8000000\n\tCODE_RATE_HP = 2/3\n\tCODE_RATE_LP = NONE\n"
     "\tMODULATION = QAM/64\n\tTRANSMISSION_MODE = 8K\n\tGUARD_INTERVAL = 1/32\n\tHIERARCHY = NONE\n"
     "\tINVERSION = AUTO\n\n"
     "[BBC Radio 4]\n\tSERVICE_ID = 6210\n\tAUDIO_PID = 406\n\tDELIVERY_SYSTEM = DVBT\n"
     "\tFREQUENCY = 482000000\n\tBANDWIDTH_HZ = 7000000\n",
     {"1 BBC ONE 4164 | T 506000000 2 0 2 0 3 1 0 0", "2 BBC Radio 4 6210 | T 482000000 2 1 9 9 6 2 4 4"}},
    {"DVBC/ANNEX_A", FE_QAM,
     "[Kabel Eins]\n\tSERVICE_ID = 53621\n\tVIDEO_PID = 201\n\tAUDIO_PID = 202\n"
     "\tDELIVERY_SYSTEM = DVBC/ANNEX_A\n\tFREQUENCY = 410000000\n\tSYMBOL_RATE = 6900000\n\tINNER_FEC = NONE\n"
     "\tMODULATION = QAM/256\n\tINVERSION = AUTO\n\n"
     "[Kabel Auto]\n\tSERVICE_ID = 7\n\tDELIVERY_SYSTEM = DVBC/ANNEX_A\n\tFREQUENCY = 418000000\n"
     "\tSYMBOL_RATE = 6875000\n\tMODULATION = QAM/AUTO\n",
     {"1 Kabel Eins 53621 | C 410000000 2 6900000 0 5", "2 Kabel Auto 7 | C 418000000 2 6875000 9 6"}},
    {"DVBS", FE_QPSK,
     "[Das Erste HD]\n\tSERVICE_ID = 11100\n\tVIDEO_PID = 5101\n\tAUDIO_PID = 5102\n\tDELIVERY_SYSTEM = DVBS\n"
     "\tFREQUENCY = 11494000\n\tPOLARIZATION = HORIZONTAL\n\tSYMBOL_RATE = 22000000\n\tINNER_FEC = 2/3\n"
     "\tINVERSION = AUTO\n\n"
     "[ZDF]\n\tSERVICE_ID = 28006\n\tVIDEO_PID = 110\n\tAUDIO_PID = 120\n\tDELIVERY_SYSTEM = DVBS\n"
     "\tFREQUENCY = 11953000\n\tPOLARIZATION = VERTICAL\n\tSYMBOL_RATE = 27500000\n\tINNER_FEC = 3/4\n\n"
     "[Circular]\n\tSERVICE_ID = 5\n\tDELIVERY_SYSTEM = DVBS\n\tFREQUENCY = 12000000\n"
     "\tPOLARIZATION = LEFT\n\tSYMBOL_RATE = 27500000\n",
     {"1 Das Erste HD 11100 | S 11494000 2 0 22000000 9", "2 ZDF 28006 | S 11953000 2 1 27500000 9",
      "3 Circular 5 | S 12000000 2 0 27500000 9"}},
    {"ATSC", FE_ATSC,
     "[KABC-DT]\n\tSERVICE_ID = 3\n\tVIDEO_PID = 49\n\tAUDIO_PID = 52\n\tDELIVERY_SYSTEM = ATSC\n"
     "\tFREQUENCY = 177028615\n\tMODULATION = VSB/8\n\tINVERSION = AUTO\n\n"
     "[Cable 8]\n\tSERVICE_ID = 8\n\tDELIVERY_SYSTEM = DVBC/ANNEX_B\n\tFREQUENCY = 57000000\n"
     "\tMODULATION = QAM/256\n",
     {"1 KABC-DT 3 | A 177028615 2 7", "2 Cable 8 8 | A 57000000 2 5"}},
};

std::string describe(const Channel& channel)
{
    return std::to_string(channel.sort_order) + " " + channel.name.raw() + " " +
           std::to_string(channel.service_id) + " | " + ::describe(channel.transponder);
}

std::string read_text(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ChannelsConfTools, ConvertedDvbv5ChannelFilesImport)
{
    const std::string converter = "/usr/bin/dvb-format-convert";
    ASSERT_TRUE(g_file_test(converter.c_str(), G_FILE_TEST_IS_EXECUTABLE))
        << converter << " is missing; install the Debian package dvb-tools";
    ScanTestFolder folder;
    for (const ToolCase& c : tool_cases)
    {
        SCOPED_TRACE(c.delivery_system);
        const std::string input = folder.write("channels.dvbv5", c.dvbv5);
        const std::string output = folder.get_path() + "/channels.conf";
        std::string log;
        ASSERT_EQ(0, run_program({converter, "-I", "DVBV5", "-O", "ZAP", "-s", c.delivery_system, input, output}, log))
            << log;
        SCOPED_TRACE(read_text(output));
        std::vector<std::string> channels;
        try
        {
            import_channels_conf(output, c.type, [&](const Channel& channel) { channels.push_back(describe(channel)); });
        }
        catch (const Exception& exception)
        {
            ADD_FAILURE() << exception.what().raw();
        }
        EXPECT_EQ(c.expected, channels);
    }
}

}
