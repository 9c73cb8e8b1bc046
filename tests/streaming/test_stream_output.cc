#include <csignal>
#include <fcntl.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// A full disk (/dev/full) and the file size limit (the limit lets packets
// 0 to 9 and 100 bytes of packet 10 in): the first write that fails ends the
// file, which keeps the whole packets it holds, and the reason is kept.
TEST(StreamOutput, WriteThatFailsEndsTheRecordingWithTheWholePacketsWritten)
{
    struct Case
    {
        const char* name;
        bool device_full;
        int error;
        int packets_kept;
    };
    const Case cases[] = {{"full disk", true, ENOSPC, 0}, {"file size limit", false, EFBIG, 10}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Folder folder;
        const std::string path = test.device_full ? "/dev/full" : folder.path + "/recording.ts";
        {
            StreamOutput output(path, false);
            ASSERT_NO_THROW(output.create());
            ASSERT_TRUE(output.open());
            FileSizeLimit limit(188 * 10 + 100);
            for (int first = 0; first < 30; first += 5)
            {
                write_packets(output, first, 5);
            }
            EXPECT_EQ(test.error, output.get_write_error());
            EXPECT_FALSE(output.is_open());
            // Nothing written after the failure, not even once there is room.
            EXPECT_FALSE(output.open());
            EXPECT_EQ(188 * test.packets_kept, output.get_file_size());
        }
        if (test.device_full)
        {
            struct stat status = {};
            EXPECT_EQ(0, stat(path.c_str(), &status)) << "a device is never removed";
            continue;
        }
        std::vector<uint8_t> expected;
        for (int number = 0; number < test.packets_kept; number++)
        {
            const std::vector<uint8_t> bytes = packet(number);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        EXPECT_TRUE(expected == read_file(path));
    }
}

namespace {

// The message create() gives, run in a child as nobody when as_nobody is set
// (root writes into any folder).
std::string create_failure(const std::string& path, bool as_nobody)
{
    int channel[2];
    if (pipe(channel) != 0)
    {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        std::string message = "created";
        if (as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
        {
            message = "cannot become nobody";
        }
        else
        {
            try
            {
                StreamOutput(path, false).create();
            }
            catch (const Glib::Exception& exception)
            {
                message = exception.what();
            }
        }
        const ssize_t written = write(channel[1], message.data(), message.size());
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string message;
    char buffer[512];
    ssize_t count = 0;
    while ((count = read(channel[0], buffer, sizeof(buffer))) > 0)
    {
        message.append(buffer, count);
    }
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return message;
}

}

TEST(StreamOutput, RecordingFileThatCannotBeCreatedSaysWhy)
{
    Folder folder;
    ASSERT_EQ(0, chmod(folder.path.c_str(), 0755));
    const std::string read_only = folder.path + "/read-only";
    const std::string plain_file = folder.path + "/plain-file";
    ASSERT_EQ(0, mkdir(read_only.c_str(), 0555));
    ASSERT_EQ(0, close(creat(plain_file.c_str(), 0644)));
    struct Case
    {
        std::string path;
        bool as_nobody;
        std::string expected;
    };
    const Case cases[] = {
        {folder.path + "/missing/recording.ts", false,
         "The recording folder '" + folder.path + "/missing' does not exist"},
        {plain_file + "/recording.ts", false, "The recording folder '" + plain_file + "' is not a folder"},
        {read_only + "/recording.ts", true, "Cannot create '" + read_only + "/recording.ts': Permission denied"},
        {folder.path + "/" + std::string(256, 'x'), false,
         "Cannot create '" + folder.path + "/" + std::string(256, 'x') + "': File name too long"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(test.expected, create_failure(test.path, test.as_nobody));
    }
    g_rmdir(read_only.c_str());
    g_unlink(plain_file.c_str());
}

// A recording stopped before its first byte leaves no empty file behind.
TEST(StreamOutput, RecordingFileWithoutDataIsRemoved)
{
    Folder folder;
    const std::string path = folder.path + "/recording.ts";
    {
        StreamOutput output(path, false);
        output.create();
        struct stat status = {};
        EXPECT_EQ(0, stat(path.c_str(), &status));
    }
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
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
