#include <csignal>
#include <fcntl.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/exception.h"
#include "dvb/file_descriptor.h"
#include "streaming/stream_output.h"
#include "tests/streaming/ts_check.h"

namespace {

// A private folder removed with what it holds.
class Folder
{
public:
    Folder() : path("/tmp/quiva-stream-output-XXXXXX") { g_mkdtemp(&path[0]); }
    ~Folder()
    {
        g_unlink((path + "/recording.ts").c_str());
        g_rmdir(path.c_str());
    }
    std::string path;
};

// Lowers the file size limit for a while, as a filling disk would stop the
// recording's writes part-way through a buffer. SIGXFSZ is ignored meanwhile,
// as the application does for the whole process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes) : handler(signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        struct rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, handler);
    }

private:
    struct rlimit saved;
    sighandler_t handler;
};

std::vector<uint8_t> packet(int number)
{
    return make_packet(0x100, number & 0x0F, static_cast<uint8_t>(number));
}

void write_packets(StreamOutput& output, int first, int count)
{
    for (int number = first; number < first + count; number++)
    {
        output.write(packet(number).data(), 188);
    }
    output.flush();
}

}

TEST(StreamOutput, FullDiskDropsWholePacketsAndKeepsWhatTheFileHolds)
{
    Folder folder;
    const std::string path = folder.path + "/recording.ts";
    std::vector<uint8_t> expected;
    {
        StreamOutput output(path, false);
        ASSERT_TRUE(output.open());
        {
            // Room for packets 0 to 9 and 100 bytes of packet 10.
            FileSizeLimit limit(188 * 10 + 100);
            for (int first = 0; first < 30; first += 5)
            {
                write_packets(output, first, 5);
            }
        }
        EXPECT_EQ(19u, output.get_dropped_packets());
        // Room again: the file goes on with the rest of packet 10.
        write_packets(output, 30, 5);
    }
    for (int number : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30, 31, 32, 33, 34})
    {
        const std::vector<uint8_t> bytes = packet(number);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    const std::vector<uint8_t> written = read_file(path);
    EXPECT_EQ(expected.size(), written.size());
    EXPECT_TRUE(expected == written);
}

TEST(StreamOutput, RecordingFileThatCannotBeCreatedFailsAndIsRetriedLater)
{
    StreamOutput output("/nonexistent-quiva-folder/recording.ts", false);
    EXPECT_THROW(output.open(), SystemException);
    // Not again for every packet.
    EXPECT_FALSE(output.open());
    EXPECT_FALSE(output.is_open());
}

// A player that goes away while the pipe and the buffer are full: what the
// frontend thread writes before the next player comes is dropped, so the
// next one starts with what was written after it opened the pipe.
TEST(StreamOutput, NextReaderOfThePipeGetsNothingLeftFromTheLastOne)
{
    Folder folder;
    const std::string path = folder.path + "/recording.ts";
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    const sighandler_t handler = signal(SIGPIPE, SIG_IGN);
    StreamOutput output(path, true);
    {
        FileDescriptor reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
        ASSERT_TRUE(output.open());
        // Far more than the pipe and the buffer hold.
        write_packets(output, 0, 20000);
        EXPECT_GT(output.get_dropped_packets(), 0u);
    }
    // The write that finds the reader gone, and more before a new one.
    write_packets(output, 20000, 3000);
    EXPECT_FALSE(output.is_open());

    FileDescriptor reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(output.open());
    write_packets(output, 30000, 3);
    std::vector<uint8_t> received(188 * 4);
    const ssize_t count = ::read(reader.get(), received.data(), received.size());
    signal(SIGPIPE, handler);
    ASSERT_EQ(188 * 3, count);
    received.resize(count);
    std::vector<uint8_t> expected;
    for (int number = 30000; number < 30003; number++)
    {
        const std::vector<uint8_t> bytes = packet(number);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_TRUE(expected == received);
}
