#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <sys/stat.h>

#include "core/exception.h"
#include "dvb/delivery_system.h"
#include "managers/initial_tuning_directory.h"
#include "managers/initial_tuning_file.h"
#include "tests/managers/scan_fixtures.h"

namespace {

const char* const refused_line = "Quiva cannot process a line in the initial tuning file";

struct FileCase
{
    const char* description;
    const char* content;
    std::vector<std::string> expected; // read before any error
    const char* error;                 // nullptr: read to the end
};

const FileCase legacy_cases[] = {
    {"DVB-T line with a trailing comment",
     "T 506000000 8MHz 3/4 NONE QAM64 8k 1/32 NONE # Crystal Palace\n",
     {"T 506000000 2 0 3 0 3 1 0 0"}, nullptr},
    {"the same line twice gives one transponder",
     "T 506000000 8MHz 3/4 NONE QAM64 8k 1/32 NONE\nT 506000000 8MHz 3/4 NONE QAM64 8k 1/32 NONE\n",
     {"T 506000000 2 0 3 0 3 1 0 0"}, nullptr},
    {"same frequency, other bandwidth is another transponder",
     "T 177500000 7MHz AUTO AUTO AUTO 8k AUTO NONE\nT 177500000 8MHz AUTO AUTO AUTO 8k AUTO NONE\n",
     {"T 177500000 2 1 9 9 6 1 4 0", "T 177500000 2 0 9 9 6 1 4 0"}, nullptr},
    {"cable, satellite and ATSC lines",
     "C 410000000 6900000 NONE QAM256\nS 11954000 H 27500000 3/4\nS 12188000 R 27500000 AUTO\n"
     "A 57028615 8VSB\nA 57028615 QAM256\n",
     {"C 410000000 2 6900000 0 5", "S 11954000 2 0 27500000 3", "S 12188000 2 1 27500000 9",
      "A 57028615 2 7", "A 57028615 2 5"},
     nullptr},
    {"one satellite frequency carries a transponder per polarisation",
     "S 11954000 H 27500000 3/4\nS 11954000 V 22000000 5/6\nS 11954000 L 22000000 5/6\n",
     {"S 11954000 2 0 27500000 3", "S 11954000 2 1 22000000 5"}, nullptr},
    // The cable line's symbol rate shares memory with the bandwidth the
    // terrestrial entry is judged by.
    {"a terrestrial and a cable line on one frequency",
     "T 410000000 8MHz 3/4 NONE QAM64 8k 1/32 NONE\nC 410000000 6900000 NONE QAM256\n",
     {"T 410000000 2 0 3 0 3 1 0 0", "C 410000000 2 6900000 0 5"}, nullptr},
    {"comments, blank lines, tabs and carriage returns",
     "# freq bw fec_hi fec_lo mod transmission-mode guard-interval hierarchy\n\n   \t\n"
     "T 482000000\t8MHz\t2/3\tNONE\tQAM64\t8k\t1/32\tNONE \t\r\n#T 490000000 8MHz 2/3 NONE QAM64 8k 1/32 NONE\r\n",
     {"T 482000000 2 0 2 0 3 1 0 0"}, nullptr},
    {"Latin-1 bytes in a comment",
     "# Auto-generated from SE19\xa7" "1UE\nA 63028615 8VSB\n", {"A 63028615 2 7"}, nullptr},
    {"second-generation lines, with and without stream id",
     "T2 746000000 8MHz 2/3 NONE QAM256 32k 1/128 NONE 0\nT2 538000000 1.712MHz AUTO AUTO AUTO 1k 19/256 AUTO\n"
     "S2 11362000 H 22000000 2/3 AUTO 8PSK\n"
     "S2 11464250 H 22000000 2/3 0.35 8PSK 1\nS2 11464250 V 22000000 9/10 20 32APSK\nS 11494000 H 22000000 5/6\n",
     {"T2 746000000 2 0 2 0 5 6 5 0 0", "T2 538000000 2 6 9 9 6 4 7 4 -1", "S2 11362000 2 0 22000000 2 9 3 2 -1",
      "S2 11464250 2 0 22000000 2 9 0 2 1", "S2 11464250 2 1 22000000 11 11 1 2 -1", "S 11494000 2 0 22000000 5"},
     nullptr},
    {"a T2 and a T line on one frequency are two transponders",
     "T 506000000 8MHz 3/4 NONE QAM64 8k 1/32 NONE\nT2 506000000 8MHz AUTO AUTO AUTO AUTO AUTO AUTO 0\n"
     "T2 506000000 8MHz AUTO AUTO AUTO AUTO AUTO AUTO 1\nT2 506000000 8MHz AUTO AUTO AUTO AUTO AUTO AUTO 1\n",
     {"T 506000000 2 0 3 0 3 1 0 0", "T2 506000000 2 0 9 9 6 2 4 4 0", "T2 506000000 2 0 9 9 6 2 4 4 1"},
     nullptr},
    {"a DVB-S2 line without its modulation", "S2 11362000 H 22000000 2/3 AUTO\n", {}, refused_line},
    {"an unknown roll-off", "S2 11362000 H 22000000 2/3 0.15 8PSK\n", {}, "Failed to find a value for '0.15'"},
    {"a stream id beyond 32 bits", "T2 746000000 8MHz AUTO AUTO AUTO 32k 1/128 NONE 4294967296\n", {},
     "Invalid stream id on line 1: 4294967296 is out of range"},
    {"a line of another letter stops the reading, earlier transponders stay",
     "A 57028615 8VSB\nX 63028615 8VSB\nA 69028615 8VSB\n", {"A 57028615 2 7"}, refused_line},
    {"leading blanks are not skipped", "  A 57028615 8VSB\n", {}, refused_line},
    {"a letter without the space", "A57028615 8VSB\n", {}, refused_line},
    {"a line with too few fields", "T 506000000 8MHz 3/4 NONE QAM64\n", {}, refused_line},
    {"an unknown name", "C 410000000 6900000 NONE QAM_256\n", {}, "Failed to find a value for 'QAM_256'"},
    {"lower-case polarisation", "S 11954000 h 27500000 3/4\n", {}, "Failed to find a value for 'h'"},
    {"an empty file", "", {}, nullptr},
};

const FileCase dvbv5_cases[] = {
    {"one block per delivery system",
     "# comment\n"
     "[C23 BBC A]\n\tDELIVERY_SYSTEM = DVBT\n\tFREQUENCY = 490000000\n\tBANDWIDTH_HZ = 8000000\n"
     "\tCODE_RATE_HP = 2/3\n\tCODE_RATE_LP = NONE\n\tMODULATION = QAM/64\n\tTRANSMISSION_MODE = 8K\n"
     "\tGUARD_INTERVAL = 1/32\n\tHIERARCHY = NONE\n\tINVERSION = AUTO\n\n"
     "[C55+ PSB3]\n\tDELIVERY_SYSTEM = DVBT2\n\tFREQUENCY = 746000000\n\tBANDWIDTH_HZ = 8000000\n"
     "\tMODULATION = QAM/256\n\tTRANSMISSION_MODE = 32K\n\tGUARD_INTERVAL = 1/128\n\tSTREAM_ID = 0\n\n"
     "[CHANNEL]\n\tDELIVERY_SYSTEM = DVBS\n\tFREQUENCY = 12188000\n\tPOLARIZATION = LEFT\n"
     "\tSYMBOL_RATE = 27500000\n\tINNER_FEC = 3/4\n\tINVERSION = AUTO\n"
     "[CHANNEL]\n\tDELIVERY_SYSTEM = DVBS2\n\tFREQUENCY = 11362000\n\tPOLARIZATION = HORIZONTAL\n"
     "\tSYMBOL_RATE = 22000000\n\tINNER_FEC = 2/3\n\tMODULATION = PSK/8\n"
     "[CHANNEL]\n\tDELIVERY_SYSTEM = DVBC/ANNEX_A\n\tFREQUENCY = 377750000\n\tSYMBOL_RATE = 6900000\n"
     "\tINNER_FEC = NONE\n\tMODULATION = QAM/256\n\tINVERSION = OFF\n"
     "[CHANNEL]\n\tDELIVERY_SYSTEM = ATSC\n\tFREQUENCY = 57028615\n\tMODULATION = VSB/8\n"
     "[CHANNEL]\n\tDELIVERY_SYSTEM = DVBC/ANNEX_B\n\tFREQUENCY = 57000000\n\tMODULATION = QAM/256\n"
     "[CHANNEL]\n\tDELIVERY_SYSTEM = ISDBT\n\tFREQUENCY = 473142857\n\tBANDWIDTH_HZ = 6000000\n",
     {"T 490000000 2 0 2 0 3 1 0 0", "T2 746000000 2 0 9 9 5 6 5 4 0", "S 12188000 2 0 27500000 3",
      "S2 11362000 2 0 22000000 2 9 3 2 -1", "C 377750000 0 6900000 0 5", "A 57028615 2 7", "A 57000000 2 5"},
     nullptr},
    {"DVB-S2 roll-off, pilot, multistream; a DVB-T2 PLP",
     "[A]\n\tDELIVERY_SYSTEM = DVBS2\n\tFREQUENCY = 10730000\n\tPOLARIZATION = VERTICAL\n"
     "\tSYMBOL_RATE = 30000000\n\tINNER_FEC = 3/4\n\tROLLOFF = 20\n\tPILOT = ON\n\tMODULATION = APSK/16\n"
     "\tSTREAM_ID = 4\n"
     "[B]\n\tDELIVERY_SYSTEM = DVBT2\n\tFREQUENCY = 538000000\n\tBANDWIDTH_HZ = 1712000\n"
     "\tTRANSMISSION_MODE = 1K\n\tGUARD_INTERVAL = 19/128\n\tSTREAM_ID = 2\n",
     {"S2 10730000 2 1 30000000 3 10 1 0 4", "T2 538000000 2 6 9 9 6 4 6 4 2"}, nullptr},
    {"DVB-S2 scrambling: a Gold code, a root (16416 is Gold 131070), a Gold code said to be one",
     "[A]\nDELIVERY_SYSTEM = DVBS2\nFREQUENCY = 11919000\nPOLARIZATION = VERTICAL\nSYMBOL_RATE = 27500000\n"
     "STREAM_ID = 1\nPLS_CODE = 8\n"
     "[B]\nDELIVERY_SYSTEM = DVBS2\nFREQUENCY = 11012000\nPOLARIZATION = VERTICAL\nSYMBOL_RATE = 30000000\n"
     "STREAM_ID = 2\nPLS_CODE = 16416\nPLS_MODE = 0\n"
     "[C]\nDELIVERY_SYSTEM = DVBS2\nFREQUENCY = 11509000\nPOLARIZATION = HORIZONTAL\nSYMBOL_RATE = 30000000\n"
     "STREAM_ID = 4\nPLS_CODE = 50416\nPLS_MODE = 1\n",
     {"S2 11919000 2 1 27500000 9 6 3 2 1 gold 8", "S2 11012000 2 1 30000000 9 6 3 2 2 gold 131070",
      "S2 11509000 2 0 30000000 9 6 3 2 4 gold 50416"},
     nullptr},
    {"a PLS mode that is neither root nor Gold",
     "[A]\nDELIVERY_SYSTEM = DVBS2\nFREQUENCY = 11919000\nSYMBOL_RATE = 27500000\nPLS_CODE = 8\nPLS_MODE = 2\n", {},
     "Invalid value '2' for PLS_MODE in the initial tuning file"},
    {"a root that no register state holds",
     "[A]\nDELIVERY_SYSTEM = DVBS2\nFREQUENCY = 11919000\nSYMBOL_RATE = 27500000\nPLS_CODE = 0\nPLS_MODE = 0\n", {},
     "Invalid PLS_CODE in the initial tuning file entry 'A': 0 is out of range"},
    {"a Gold code beyond the last",
     "[A]\nDELIVERY_SYSTEM = DVBS2\nFREQUENCY = 11919000\nSYMBOL_RATE = 27500000\nPLS_CODE = 262143\n", {},
     "Invalid PLS_CODE in the initial tuning file entry 'A': 262143 is out of range"},
    {"an unknown pilot", "[A]\nDELIVERY_SYSTEM = DVBS2\nFREQUENCY = 10730000\nSYMBOL_RATE = 27500000\nPILOT = YES\n",
     {}, "Failed to find a value for 'YES'"},
    {"a negative stream id", "[A]\nDELIVERY_SYSTEM = DVBT2\nFREQUENCY = 538000000\nSTREAM_ID = -2\n", {},
     "Invalid STREAM_ID in the initial tuning file entry 'A': -2 is out of range"},
    {"absent keys mean AUTO, a zero bandwidth too",
     "[CHANNEL]\nDELIVERY_SYSTEM = DVBT\nFREQUENCY = 177500000\nBANDWIDTH_HZ = 0\n"
     "[CHANNEL]\nDELIVERY_SYSTEM=DVBS\nFREQUENCY=10714000\nPOLARIZATION=VERTICAL\nSYMBOL_RATE=22000000\n",
     {"T 177500000 2 3 9 9 6 2 4 4", "S 10714000 2 1 22000000 9"}, nullptr},
    {"duplicate blocks give one transponder",
     "[A]\nDELIVERY_SYSTEM = ATSC\nFREQUENCY = 63028615\n[B]\nDELIVERY_SYSTEM = ATSC\nFREQUENCY = 63028615\n",
     {"A 63028615 2 7"}, nullptr},
    {"a block without frequency",
     "[A]\nDELIVERY_SYSTEM = ATSC\nFREQUENCY = 63028615\n[B]\nDELIVERY_SYSTEM = ATSC\nMODULATION = VSB/8\n",
     {"A 63028615 2 7"}, "Missing FREQUENCY in the initial tuning file entry 'B'"},
    {"a frequency that is no number", "[A]\nDELIVERY_SYSTEM = ATSC\nFREQUENCY = 63 MHz\n", {},
     "Invalid value '63 MHz' for FREQUENCY in the initial tuning file"},
    {"an unknown delivery system", "[A]\nDELIVERY_SYSTEM = DVB-T\nFREQUENCY = 506000000\n", {},
     "Unknown delivery system 'DVB-T' in the initial tuning file"},
    {"a block without delivery system", "[A]\nFREQUENCY = 506000000\n", {},
     "Unknown delivery system '' in the initial tuning file"},
    {"an unknown value", "[A]\nDELIVERY_SYSTEM = DVBT\nFREQUENCY = 506000000\nBANDWIDTH_HZ = 4000000\n",
     {}, "Failed to find a value for '4000000'"},
    {"a line without equals sign", "[A]\nDELIVERY_SYSTEM DVBT\n", {}, refused_line},
};

void check_cases(const FileCase* begin, const FileCase* end)
{
    ScanTestFolder folder;
    for (const FileCase* c = begin; c != end; c++)
    {
        SCOPED_TRACE(c->description);
        std::vector<Transponder> transponders;
        try
        {
            read_initial_tuning_file(folder.write("initial", c->content), transponders);
            EXPECT_EQ(nullptr, c->error);
        }
        catch (const Exception& exception)
        {
            EXPECT_EQ(std::string(c->error ? c->error : "(no error)"), exception.what().raw());
        }
        EXPECT_EQ(c->expected, describe(transponders));
    }
}

TEST(InitialTuningFile, LegacyLines)
{
    check_cases(std::begin(legacy_cases), std::end(legacy_cases));
}

TEST(InitialTuningFile, Dvbv5Blocks)
{
    check_cases(std::begin(dvbv5_cases), std::end(dvbv5_cases));
}

TEST(InitialTuningFile, AppendsToTheGivenListWithoutRepeatingIt)
{
    ScanTestFolder folder;
    std::vector<Transponder> transponders;
    read_initial_tuning_file(folder.write("a", "A 57028615 8VSB\n"), transponders);
    read_initial_tuning_file(folder.write("b", "A 57028615 8VSB\nA 63028615 8VSB\n"), transponders);
    EXPECT_EQ((std::vector<std::string>{"A 57028615 2 7", "A 63028615 2 7"}), describe(transponders));
}

TEST(InitialTuningFile, MissingFileIsAnException)
{
    std::vector<Transponder> transponders;
    EXPECT_THROW(read_initial_tuning_file("/nonexistent/quiva/initial", transponders), Exception);
}

// The files of the installed scan tables package.
const char* const scan_tables = "/usr/share/dvb";

void for_each_file(const std::string& folder, const std::function<void(const std::string&)>& visit)
{
    DIR* directory = opendir(folder.c_str());
    ASSERT_NE(nullptr, directory) << folder;
    while (dirent* entry = readdir(directory))
    {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
        {
            continue;
        }
        std::string path = folder + "/" + name;
        struct stat status;
        if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        {
            for_each_file(path, visit);
        }
        else
        {
            visit(path);
        }
    }
    closedir(directory);
}

std::vector<Transponder> read_file(const std::string& path)
{
    std::vector<Transponder> transponders;
    try
    {
        read_initial_tuning_file(path, transponders);
    }
    catch (const Exception& exception)
    {
        ADD_FAILURE() << path << ": " << exception.what().raw();
    }
    return transponders;
}

bool installed(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// The folders of one delivery system each, in both forms of the tables.
// Others may share /usr/share/dvb (dvb-apps puts remote-control key maps
// there), so only these are tuning files.
std::vector<std::string> get_tuning_folders()
{
    std::vector<std::string> folders;
    for (const char* form : {"/", "/dvb-legacy/"})
    {
        for (const char* system : {"dvb-t", "dvb-c", "dvb-s", "atsc"})
        {
            folders.push_back(std::string(scan_tables) + form + system);
        }
    }
    return folders;
}

TEST(InitialTuningFile, EveryInstalledFileReads)
{
    if (!installed(scan_tables))
    {
        GTEST_SKIP() << "no scan tables installed under " << scan_tables;
    }
    const std::vector<std::string> folders = get_tuning_folders();
    int files = 0;
    int transponders = 0;
    for (const std::string& folder : folders)
    {
        if (installed(folder))
        {
            for_each_file(folder, [&](const std::string& path) {
                files++;
                transponders += read_file(path).size();
            });
        }
    }
    EXPECT_GT(files, 1000);
    EXPECT_GT(transponders, 10000);

    // The scan wizard's chooser opens one of them for every delivery system.
    for (fe_type_t type : {FE_QPSK, FE_QAM, FE_OFDM, FE_ATSC})
    {
        const std::string directory = get_initial_tuning_directory(type).raw();
        EXPECT_NE(folders.end(), std::find(folders.begin(), folders.end(), directory)) << directory;
    }
}

// The legacy form leaves the stream id out where the DVBv5 form says 0,
// and the other way round: both are the default stream. Its lines have no
// place for a scrambling code.
std::vector<std::string> describe_default_streams(std::vector<Transponder> transponders)
{
    for (Transponder& transponder : transponders)
    {
        if (transponder.stream_id == NO_STREAM_ID_FILTER)
        {
            transponder.stream_id = 0;
        }
        transponder.scrambling_sequence_index = 0;
    }
    return describe(transponders);
}

// Where a legacy file has a DVBv5 twin, both must give the same list.
TEST(InitialTuningFile, LegacyAndDvbv5TwinsAgree)
{
    const std::string legacy = std::string(scan_tables) + "/dvb-legacy";
    if (!installed(legacy))
    {
        GTEST_SKIP() << "no legacy scan tables under " << legacy;
    }
    int twins = 0;
    for_each_file(legacy, [&](const std::string& path) {
        std::string twin = std::string(scan_tables) + path.substr(legacy.size());
        if (installed(twin))
        {
            twins++;
            SCOPED_TRACE(path);
            EXPECT_EQ(describe_default_streams(read_file(path)), describe_default_streams(read_file(twin)));
        }
    });
    EXPECT_GT(twins, 1000);
}

TEST(InitialTuningFile, InstalledSpotChecks)
{
    if (!installed(scan_tables))
    {
        GTEST_SKIP() << "no scan tables installed under " << scan_tables;
    }
    struct SpotCheck
    {
        const char* file;
        size_t count;
        std::string first; // "" when the file gives no transponder
    };
    const SpotCheck checks[] = {
        // Six DVB-T lines and three DVB-T2 lines.
        {"dvb-legacy/dvb-t/uk-CrystalPalace", 9, "T 490000000 2 0 2 0 3 1 0 0"},
        {"dvb-t/uk-CrystalPalace", 9, "T 490000000 2 0 2 0 3 1 0 0"},
        {"dvb-legacy/atsc/us-ATSC-center-frequencies-8VSB", 68, "A 57028615 2 7"},
        {"atsc/us-ATSC-center-frequencies-8VSB", 68, "A 57028615 2 7"},
        {"dvb-legacy/dvb-c/at-Vienna", 1, "C 377750000 2 6900000 0 5"},
        // 58 DVB-S lines on 55 frequencies, three of them in both
        // polarisations, and 12 DVB-S2 lines.
        {"dvb-legacy/dvb-s/Arabsat-5A-30.5E", 70, "S 3770000 2 1 2200000 9"},
        // Nothing but one DVB-S2 line.
        {"dvb-legacy/dvb-s/Astra-19.2E", 1, "S2 11362000 2 0 22000000 2 9 3 2 -1"},
        {"dvb-s/Astra-19.2E", 1, "S2 11362000 2 0 22000000 2 9 3 2 -1"},
    };
    for (const SpotCheck& check : checks)
    {
        std::string path = std::string(scan_tables) + "/" + check.file;
        if (!installed(path))
        {
            ADD_FAILURE() << "missing " << path;
            continue;
        }
        SCOPED_TRACE(path);
        std::vector<std::string> found = describe(read_file(path));
        ASSERT_EQ(check.count, found.size());
        if (check.count > 0)
        {
            EXPECT_EQ(check.first, found.front());
        }
    }
}

// Whether a line of a tuning file opens a second-generation entry: a DVBv5
// DELIVERY_SYSTEM key, or a legacy T2 or S2 line; comments do not count.
bool is_second_generation_entry(const std::string& line)
{
    const std::string::size_type first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#')
    {
        return false;
    }
    const std::string::size_type key = line.find("DELIVERY_SYSTEM = DVB");
    if (key != std::string::npos)
    {
        return line.compare(key + 21, 2, "T2") == 0 || line.compare(key + 21, 2, "S2") == 0;
    }
    return line.compare(0, 3, "T2 ") == 0 || line.compare(0, 3, "S2 ") == 0;
}

// Every file, in both forms, with second-generation entries gives
// second-generation transponders, never more than it has entries (equal
// ones fold into one).
TEST(InitialTuningFile, InstalledSecondGenerationEntriesRead)
{
    if (!installed(scan_tables))
    {
        GTEST_SKIP() << "no scan tables installed under " << scan_tables;
    }
    for (const char* form : {"/", "/dvb-legacy/"})
    {
        int entries = 0;
        int read = 0;
        int files = 0;
        for (const char* system : {"dvb-t", "dvb-s"})
        {
            for_each_file(std::string(scan_tables) + form + system, [&](const std::string& path) {
                std::ifstream file(path);
                std::string line;
                int file_entries = 0;
                while (std::getline(file, line))
                {
                    file_entries += is_second_generation_entry(line);
                }
                int file_read = 0;
                for (const Transponder& transponder : read_file(path))
                {
                    file_read += is_second_generation(transponder.get_delivery_system());
                }
                SCOPED_TRACE(path);
                EXPECT_EQ(file_entries > 0, file_read > 0);
                EXPECT_LE(file_read, file_entries);
                files += file_entries > 0;
                entries += file_entries;
                read += file_read;
            });
        }
        std::cout << scan_tables << form << ": second-generation entries " << entries << " in " << files
                  << " files, transponders read " << read << std::endl;
        EXPECT_GT(read, 4000) << form;
    }
}

}
