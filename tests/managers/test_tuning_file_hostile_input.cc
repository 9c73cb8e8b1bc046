// What the three tuning-text readers make of files that are wrong in ways a
// converter, a hand edit or a mistaken choice of file produce: numbers that
// do not fit, text that is not UTF-8, and files that are no text file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/exception.h"
#include "managers/channels_conf_import.h"
#include "managers/initial_tuning_file.h"
#include "managers/text_line_reader.h"
#include "tests/managers/scan_fixtures.h"

namespace {

enum Reader
{
    INITIAL_TUNING_FILE,
    CHANNELS_CONF_DVB_S,
    CHANNELS_CONF_DVB_C,
    CHANNELS_CONF_DVB_T,
    CHANNELS_CONF_ATSC
};

struct Result
{
    std::vector<std::string> read; // transponders, or "service id | transponder"
    std::string error;
};

Result read(Reader reader, const std::string& path)
{
    static const fe_type_t types[] = {FE_OFDM, FE_QPSK, FE_QAM, FE_OFDM, FE_ATSC};
    Result result;
    try
    {
        if (reader == INITIAL_TUNING_FILE)
        {
            std::vector<Transponder> transponders;
            try
            {
                read_initial_tuning_file(path, transponders);
            }
            catch (const Exception&)
            {
                result.read = describe(transponders);
                throw;
            }
            result.read = describe(transponders);
        }
        else
        {
            import_channels_conf(path, types[reader], [&](const Channel& channel) {
                result.read.push_back(std::to_string(channel.service_id) + " | " + describe(channel.transponder));
            });
        }
    }
    catch (const Exception& exception)
    {
        result.error = exception.what();
    }
    return result;
}

struct HostileCase
{
    const char* description;
    Reader reader;
    const char* content;
    std::vector<std::string> read; // before the error
    const char* error;             // "" when the file reads to the end
};

const HostileCase hostile_numbers[] = {
    // Legacy lines.
    {"a frequency beyond int", INITIAL_TUNING_FILE, "T 99999999999 8MHz 3/4 NONE QAM64 8k 1/32 NONE\n", {},
     "Invalid frequency on line 1: 99999999999 is out of range"},
    {"a frequency that wraps to a small one", INITIAL_TUNING_FILE,
     "A 57028615 8VSB\nA 4294967296506 8VSB\n", {"A 57028615 2 7"},
     "Invalid frequency on line 2: 4294967296506 is out of range"},
    {"a negative symbol rate", INITIAL_TUNING_FILE, "# cable\nC 410000000 -6900000 NONE QAM256\n", {},
     "Invalid symbol rate on line 2: -6900000 is out of range"},
    {"a negative frequency", INITIAL_TUNING_FILE, "S -11954000 H 27500000 3/4\n", {},
     "Invalid frequency on line 1: -11954000 is out of range"},
    {"a number beyond long long", INITIAL_TUNING_FILE, "A 99999999999999999999999 8VSB\n", {},
     "Invalid frequency on line 1: 9223372036854775807 is out of range"},
    {"the largest int is a number", INITIAL_TUNING_FILE, "A 2147483647 8VSB\n", {"A 2147483647 2 7"}, ""},
    {"one beyond it is not", INITIAL_TUNING_FILE, "A 2147483648 8VSB\n", {},
     "Invalid frequency on line 1: 2147483648 is out of range"},
    // DVBv5 blocks.
    {"DVBv5 frequency beyond int", INITIAL_TUNING_FILE, "[A]\nDELIVERY_SYSTEM = ATSC\nFREQUENCY = 99999999999\n",
     {}, "Invalid FREQUENCY in the initial tuning file entry 'A': 99999999999 is out of range"},
    {"DVBv5 frequency that wraps", INITIAL_TUNING_FILE,
     "[A]\nDELIVERY_SYSTEM = ATSC\nFREQUENCY = 57028615\n[B]\nDELIVERY_SYSTEM = ATSC\nFREQUENCY = 4294967296506\n",
     {"A 57028615 2 7"}, "Invalid FREQUENCY in the initial tuning file entry 'B': 4294967296506 is out of range"},
    {"DVBv5 negative symbol rate", INITIAL_TUNING_FILE,
     "[S]\nDELIVERY_SYSTEM = DVBS\nFREQUENCY = 11954000\nSYMBOL_RATE = -1\n", {},
     "Invalid SYMBOL_RATE in the initial tuning file entry 'S': -1 is out of range"},
    // channels.conf lines.
    {"DVB-S MHz that overflow when made kHz", CHANNELS_CONF_DVB_S, "Sat:4294968:h:0:27500:101:102:28106\n", {},
     "Invalid frequency on line 1: 4294968000 is out of range"},
    {"DVB-S MHz just beyond int when made kHz", CHANNELS_CONF_DVB_S, "Sat:2147484:h:0:27500:101:102:28106\n", {},
     "Invalid frequency on line 1: 2147484000 is out of range"},
    {"DVB-S ksymbol/s that overflow", CHANNELS_CONF_DVB_S, "Sat:11954:h:0:4294968:101:102:28106\n", {},
     "Invalid symbol rate on line 1: 4294968000 is out of range"},
    {"DVB-S MHz beyond long long", CHANNELS_CONF_DVB_S, "Sat:99999999999999999:h:0:27500:101:102:28106\n", {},
     "Invalid frequency on line 1: 9223372036854775807 is out of range"},
    {"DVB-C negative frequency", CHANNELS_CONF_DVB_C,
     "K:410000000:INVERSION_OFF:6900000:FEC_NONE:QAM_256:201:202:53621\n"
     "L:-410000000:INVERSION_OFF:6900000:FEC_NONE:QAM_256:201:202:53622\n",
     {"53621 | C 410000000 0 6900000 0 5"}, "Invalid frequency on line 2: -410000000 is out of range"},
    {"DVB-T frequency beyond int", CHANNELS_CONF_DVB_T,
     "BBC:99999999999:INVERSION_AUTO:BANDWIDTH_8_MHZ:FEC_2_3:FEC_NONE:QAM_64:TRANSMISSION_MODE_8K:"
     "GUARD_INTERVAL_1_32:HIERARCHY_NONE:101:102:4164\n",
     {}, "Invalid frequency on line 1: 99999999999 is out of range"},
    {"a service id beyond 16 bits", CHANNELS_CONF_ATSC, "KABC:177028615:8VSB:49:52:65536\n", {},
     "Invalid service id on line 1: 65536 is out of range"},
    {"a negative service id", CHANNELS_CONF_ATSC, "KABC:177028615:8VSB:49:52:-1\n", {},
     "Invalid service id on line 1: -1 is out of range"},
    {"a service id that wraps", CHANNELS_CONF_ATSC, "KABC:177028615:8VSB:49:52:4294967296506\n", {},
     "Invalid service id on line 1: 4294967296506 is out of range"},
    {"the largest service id", CHANNELS_CONF_ATSC, "KABC:177028615:8VSB:49:52:65535\n",
     {"65535 | A 177028615 2 7"}, ""},
};

void check_cases(const HostileCase* begin, const HostileCase* end)
{
    ScanTestFolder folder;
    for (const HostileCase* c = begin; c != end; c++)
    {
        SCOPED_TRACE(c->description);
        Result result = read(c->reader, folder.write("file", c->content));
        EXPECT_EQ(c->read, result.read);
        EXPECT_EQ(c->error, result.error);
    }
}

TEST(TuningFileHostileInput, NumbersOutOfRangeNameTheLineAndField)
{
    check_cases(std::begin(hostile_numbers), std::end(hostile_numbers));
}

const HostileCase not_numbers[] = {
    {"a legacy frequency with a letter O", INITIAL_TUNING_FILE,
     "T 506000000 8MHz 3/4 NONE QAM64 8k 1/32 NONE\nT 5O6000000 8MHz 3/4 NONE QAM64 8k 1/32 NONE\n",
     {"T 506000000 2 0 3 0 3 1 0 0"}, "Invalid frequency on line 2: '5O6000000' is not a number"},
    {"a legacy symbol rate with a unit", INITIAL_TUNING_FILE, "C 410000000 6900k NONE QAM256\n", {},
     "Invalid symbol rate on line 1: '6900k' is not a number"},
    {"a legacy frequency that is only a sign", INITIAL_TUNING_FILE, "A - 8VSB\n", {},
     "Invalid frequency on line 1: '-' is not a number"},
    {"a channels.conf frequency in words", CHANNELS_CONF_DVB_C,
     "K:four hundred:INVERSION_OFF:6900000:FEC_NONE:QAM_256:201:202:53621\n", {},
     "Invalid frequency on line 1: 'four hundred' is not a number"},
    {"a channels.conf symbol rate with a unit", CHANNELS_CONF_DVB_S, "Sat:11954:h:0:27500ks:101:102:28106\n", {},
     "Invalid symbol rate on line 1: '27500ks' is not a number"},
    {"a channels.conf service id in hexadecimal", CHANNELS_CONF_ATSC, "KABC:177028615:8VSB:49:52:0x10\n", {},
     "Invalid service id on line 1: '0x10' is not a number"},
    {"a channels.conf service id with text after it", CHANNELS_CONF_ATSC,
     "KABC:177028615:8VSB:49:52:3\nKABD:177028615:8VSB:49:52:4 # news\n", {"3 | A 177028615 2 7"},
     "Invalid service id on line 2: '4 # news' is not a number"},
};

TEST(TuningFileHostileInput, FieldsThatAreNoNumbersNameTheLineAndField)
{
    check_cases(std::begin(not_numbers), std::end(not_numbers));
}

// Files saved by editors that begin UTF-8 text with a byte-order mark.
const HostileCase byte_order_marks[] = {
    {"a legacy file", INITIAL_TUNING_FILE, "\xEF\xBB\xBFT 506000000 8MHz 3/4 NONE QAM64 8k 1/32 NONE\n",
     {"T 506000000 2 0 3 0 3 1 0 0"}, ""},
    {"a legacy file that begins with a comment", INITIAL_TUNING_FILE, "\xEF\xBB\xBF# Berlin\nA 57028615 8VSB\n",
     {"A 57028615 2 7"}, ""},
    {"a DVBv5 file", INITIAL_TUNING_FILE, "\xEF\xBB\xBF[A]\nDELIVERY_SYSTEM = ATSC\nFREQUENCY = 57028615\n",
     {"A 57028615 2 7"}, ""},
    {"a channels.conf file", CHANNELS_CONF_ATSC, "\xEF\xBB\xBFKABC:177028615:8VSB:49:52:3\n",
     {"3 | A 177028615 2 7"}, ""},
};

TEST(TuningFileHostileInput, AByteOrderMarkAtTheStartIsSkipped)
{
    check_cases(std::begin(byte_order_marks), std::end(byte_order_marks));
}

const HostileCase hostile_texts[] = {
    {"a DVBv5 block name that is not UTF-8", INITIAL_TUNING_FILE,
     "[Caf\xe9]\nDELIVERY_SYSTEM = ATSC\nMODULATION = VSB/8\n", {},
     "Missing FREQUENCY in the initial tuning file entry 'Caf\xef\xbf\xbd'"},
    {"a DVBv5 value that is not UTF-8", INITIAL_TUNING_FILE, "[A]\nDELIVERY_SYSTEM = DVB\xff\n", {},
     "Unknown delivery system 'DVB\xef\xbf\xbd' in the initial tuning file"},
    {"a DVBv5 number that is not UTF-8", INITIAL_TUNING_FILE,
     "[A]\nDELIVERY_SYSTEM = ATSC\nFREQUENCY = 57\xb0\n", {},
     "Invalid value '57\xef\xbf\xbd' for FREQUENCY in the initial tuning file"},
    {"a legacy name that is not UTF-8", INITIAL_TUNING_FILE, "C 410000000 6900000 NONE QAM\xff\n", {},
     "Failed to find a value for 'QAM\xef\xbf\xbd'"},
    {"a binary file stops at its first line", INITIAL_TUNING_FILE,
     "\x7f" "ELF\x02\x01\x01\nA 57028615 8VSB\n", {},
     "Quiva cannot process a line in the initial tuning file"},
};

TEST(TuningFileHostileInput, TextThatIsNotUtf8IsShownReplaced)
{
    check_cases(std::begin(hostile_texts), std::end(hostile_texts));
}

// The reader takes the file in chunks: lines across their borders come
// whole, and a line may be as long as the limit, a comment included.
TEST(TuningFileHostileInput, LongFilesAndLongLinesUpToTheLimit)
{
    ScanTestFolder folder;
    std::string content;
    std::vector<std::string> expected;
    for (int i = 0; i < 5000; i++)
    {
        const std::string frequency = std::to_string(57028615 + i * 1000);
        content += "A " + frequency + " 8VSB\n";
        expected.push_back("A " + frequency + " 2 7");
    }
    const std::string line_of_limit = "#" + std::string(TextLineReader::max_line_length - 2, 'x') + "\n";
    Result result = read(INITIAL_TUNING_FILE, folder.write("long", content + line_of_limit + "A 1000 8VSB\n"));
    expected.push_back("A 1000 2 7");
    EXPECT_EQ("", result.error);
    EXPECT_EQ(expected, result.read);

    const std::string path = folder.write("longer", "A 1000 8VSB\n#" + line_of_limit);
    result = read(INITIAL_TUNING_FILE, path);
    EXPECT_EQ("Line 2 of '" + path + "' is too long", result.error);
    EXPECT_EQ(std::vector<std::string>{"A 1000 2 7"}, result.read);
}

// A directory, a FIFO without a writer (which would block a plain open for
// ever) and a file of one endless line, chosen where a tuning file or a
// channels.conf belongs.
TEST(TuningFileHostileInput, FilesThatAreNoTextFilesAreRefused)
{
    ScanTestFolder folder;
    const std::string fifo = folder.get_path() + "/fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string endless = folder.get_path() + "/endless";
    {
        int fd = open(endless.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_LE(0, fd);
        // A hole reads as zeros: 1 GiB without a line break.
        ASSERT_EQ(0, ftruncate(fd, 1 << 30));
        close(fd);
    }
    // A tuning line first, then the hole: the reading stops at the hole.
    const std::string tail = folder.write("tail", "A 57028615 8VSB\n");
    {
        int fd = open(tail.c_str(), O_WRONLY);
        ASSERT_LE(0, fd);
        ASSERT_EQ(0, ftruncate(fd, 1 << 30));
        close(fd);
    }
    struct FileCase
    {
        Reader reader;
        std::string path;
        std::vector<std::string> read;
        std::string error;
    };
    const FileCase cases[] = {
        {INITIAL_TUNING_FILE, folder.get_path(), {}, "'" + folder.get_path() + "' is not a regular file"},
        {CHANNELS_CONF_ATSC, folder.get_path(), {}, "'" + folder.get_path() + "' is not a regular file"},
        {INITIAL_TUNING_FILE, fifo, {}, "'" + fifo + "' is not a regular file"},
        {CHANNELS_CONF_DVB_T, fifo, {}, "'" + fifo + "' is not a regular file"},
        {INITIAL_TUNING_FILE, endless, {}, "Line 1 of '" + endless + "' is too long"},
        {CHANNELS_CONF_ATSC, endless, {}, "Line 1 of '" + endless + "' is too long"},
        {INITIAL_TUNING_FILE, tail, {"A 57028615 2 7"}, "Line 2 of '" + tail + "' is too long"},
        {INITIAL_TUNING_FILE, folder.get_path() + "/missing", {},
         "Failed to open '" + folder.get_path() + "/missing': No such file or directory"},
    };
    for (const FileCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        Result result = read(c.reader, c.path);
        EXPECT_EQ(c.read, result.read);
        EXPECT_EQ(c.error, result.error);
    }
}

}
