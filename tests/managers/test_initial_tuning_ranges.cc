#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include "core/exception.h"
#include "managers/auto_scan_ranges.h"
#include "managers/initial_tuning_directory.h"
#include "tests/managers/scan_fixtures.h"

namespace {

struct RangeCase
{
    fe_type_t type;
    const char* range;
    size_t count;
    const char* first;
    const char* last;
    const char* error;
};

// Descriptions: "T freq inv bw hp lp constellation mode guard hierarchy",
// "A freq inv modulation", the enumerations as kernel numbers.
const RangeCase range_cases[] = {
    {FE_OFDM, "UK", 48, "T 474000000 0 0 9 9 6 0 0 0", "T 850000000 0 0 9 9 6 0 0 0", nullptr},
    {FE_OFDM, "CZ", 51, "T 474000000 2 0 2 2 3 1 3 0", "T 826000000 2 0 2 2 3 1 2 0", nullptr},
    {FE_OFDM, "AU", 50, "T 177500000 2 1 9 9 3 1 4 0", "T 816500000 2 1 9 9 3 1 4 0", nullptr},
    {FE_OFDM, "DE", 57, "T 177500000 2 1 9 9 6 1 4 0", "T 858000000 2 0 9 9 6 1 4 0", nullptr},
    {FE_OFDM, "IT", 57, "T 177500000 2 1 9 9 6 1 4 0", "T 858000000 2 0 9 9 6 1 4 0", nullptr},
    {FE_OFDM, "ES", 49, "T 474000000 2 0 9 9 6 2 4 0", "T 858000000 2 0 9 9 6 2 4 0", nullptr},
    {FE_OFDM, "LT", 49, "T 474000000 2 0 9 9 6 2 4 0", "T 858000000 2 0 9 9 6 2 4 0", nullptr},
    {FE_OFDM, "FI", 48, "T 474000000 2 0 9 9 3 2 4 0", "T 850000000 2 0 9 9 3 2 4 0", nullptr},
    {FE_OFDM, "SE", 48, "T 474000000 2 0 9 9 3 2 4 0", "T 850000000 2 0 9 9 3 2 4 0", nullptr},
    {FE_OFDM, "NZ", 49, "T 474000000 2 0 3 3 6 1 1 0", "T 858000000 2 0 3 3 6 1 1 0", nullptr},
    {FE_OFDM, "SI", 2, "T 514000000 2 3 9 9 6 2 4 0", "T 602000000 2 3 9 9 6 2 4 0", nullptr},
    {FE_OFDM, "US", 0, nullptr, nullptr, "Unknown scan range 'US'"},
    {FE_OFDM, "uk", 0, nullptr, nullptr, "Unknown scan range 'uk'"},
    {FE_OFDM, "", 0, nullptr, nullptr, "No auto scan range was specified"},
    {FE_ATSC, "US", 68, "A 57028615 2 7", "A 803028615 2 7", nullptr},
    {FE_ATSC, "CA", 68, "A 57028615 2 7", "A 803028615 2 7", nullptr},
    {FE_ATSC, "", 0, nullptr, nullptr, "No auto scan range was specified"},
    {FE_QPSK, "UK", 0, nullptr, nullptr, "Auto scanning is only supported on DVB-T and ATSC devices"},
    {FE_QAM, "DE", 0, nullptr, nullptr, "Auto scanning is only supported on DVB-T and ATSC devices"},
};

TEST(InitialTuningRanges, CountryPlans)
{
    for (const RangeCase& c : range_cases)
    {
        SCOPED_TRACE(std::string(c.range) + " on type " + std::to_string(c.type));
        std::vector<Transponder> transponders;
        try
        {
            append_auto_scan_ranges(c.type, c.range, transponders);
            EXPECT_EQ(nullptr, c.error);
        }
        catch (const Exception& exception)
        {
            EXPECT_EQ(std::string(c.error ? c.error : "(no error)"), exception.what().raw());
        }
        ASSERT_EQ(c.count, transponders.size());
        if (c.count > 0)
        {
            EXPECT_EQ(c.first, describe(transponders.front()));
            EXPECT_EQ(c.last, describe(transponders.back()));
            for (const Transponder& transponder : transponders)
            {
                EXPECT_EQ(c.type, transponder.frontend_type);
            }
        }
    }
}

TEST(InitialTuningRanges, StepsAndRepeatedFrequencies)
{
    std::vector<Transponder> transponders;
    append_auto_scan_ranges(FE_OFDM, "CZ", transponders);
    ASSERT_EQ(51u, transponders.size());
    for (size_t i = 1; i < 47; i++)
    {
        EXPECT_EQ(transponders[i - 1].frontend_parameters.frequency + 8000000,
                  transponders[i].frontend_parameters.frequency);
    }
    // 802 MHz comes once with guard 1/4 and again with guard 1/8.
    EXPECT_EQ("T 802000000 2 0 2 2 3 1 3 0", describe(transponders[41]));
    EXPECT_EQ("T 802000000 2 0 2 2 3 1 2 0", describe(transponders[47]));

    std::vector<Transponder> atsc;
    append_auto_scan_ranges(FE_ATSC, "US", atsc);
    std::vector<std::string> starts;
    for (size_t i = 0; i < atsc.size(); i++)
    {
        unsigned int frequency = atsc[i].frontend_parameters.frequency;
        if (i == 0 || frequency != atsc[i - 1].frontend_parameters.frequency + 6000000)
        {
            starts.push_back(describe(atsc[i]));
        }
    }
    EXPECT_EQ((std::vector<std::string>{"A 57028615 2 7", "A 79028615 2 7", "A 177028615 2 7",
                                        "A 473028615 2 7"}),
              starts);

    // The ranges are appended to what is listed, without duplicate check.
    append_auto_scan_ranges(FE_OFDM, "SI", transponders);
    append_auto_scan_ranges(FE_OFDM, "SI", transponders);
    EXPECT_EQ(55u, transponders.size());
}

TEST(InitialTuningRanges, InitialTuningDirectory)
{
    ScanTestFolder folder;
    const std::string missing = folder.get_path() + "/missing";
    const std::string plain = folder.get_path() + "/plain";
    const std::string packaged = folder.get_path() + "/packaged";
    ASSERT_EQ(0, g_mkdir(plain.c_str(), 0700));
    ASSERT_EQ(0, g_mkdir(packaged.c_str(), 0700));
    ASSERT_EQ(0, g_mkdir((packaged + "/dvb-legacy").c_str(), 0700));

    struct DirectoryCase
    {
        fe_type_t type;
        std::string candidates;
        std::string expected;
    };
    const DirectoryCase cases[] = {
        {FE_OFDM, missing + ":" + plain + ":" + packaged, plain + "/dvb-t"},
        {FE_QPSK, plain, plain + "/dvb-s"},
        {FE_QAM, plain, plain + "/dvb-c"},
        {FE_ATSC, missing + ":" + packaged + ":" + plain, packaged + "/dvb-legacy/atsc"},
        {FE_OFDM, missing, ""},
        {FE_OFDM, "", ""},
    };
    for (const DirectoryCase& c : cases)
    {
        SCOPED_TRACE(c.candidates);
        EXPECT_EQ(c.expected, get_initial_tuning_directory(c.type, c.candidates).raw());
    }
}

TEST(InitialTuningRanges, InstalledInitialTuningDirectory)
{
    if (!g_file_test("/usr/share/dvb/dvb-legacy", G_FILE_TEST_IS_DIR))
    {
        GTEST_SKIP() << "no legacy scan tables installed";
    }
    EXPECT_EQ("/usr/share/dvb/dvb-legacy/dvb-t", get_initial_tuning_directory(FE_OFDM).raw());
}

}
