/*
 * Feeds a live buffer with numbered transport-stream packets and checks what stays in its file.
 * feed() writes batches and flushes them with made-up times, so a minute of stream needs no
 * waiting; the buffer's state then gives an extent in bytes and microseconds. expect_whole() reads
 * that extent straight from the disk and follows the packet numbers, so a lost or repeated packet
 * shows up. The tests vary the limits they hand over: bytes, length in microseconds, and a disk
 * space figure that is 0 except in the test of a nearly full disk.
 */
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <glibmm/ustring.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/event_channel.h"
#include "streaming/live_buffer.h"
#include "tests/streaming/numbered_packets.h"
#include "tests/support/database_test_support.h"

// The live buffer on a real file: what it keeps is the end of the stream,
// whole, within its size and length, and a disk short of space makes it
// shrink and say so once.

namespace {

const int64_t SECOND = 1000000;
const int64_t MEGABYTE = 1024 * 1024;
// About 0.8 Mbit/s, a small channel.
const int PACKETS_A_SECOND = 550;

// Seconds of stream, each in a few batches as the frontend thread writes them.
void feed(LiveBuffer& buffer, int seconds, int64_t start_us = SECOND)
{
    int number = 0;
    for (int second = 0; second < seconds; second++)
    {
        for (int batch = 0; batch < 5; batch++)
        {
            // 110 packets make a batch of 20,680 bytes, so five batches give 103,400 bytes a
            // second. The number runs on through one call but restarts at 0 with the next, so
            // feeding the same buffer twice would break the sequence that expect_whole() checks.
            const std::vector<uint8_t> data = numbered_packets(number, PACKETS_A_SECOND / 5);
            number += PACKETS_A_SECOND / 5;
            buffer.write(data.data(), data.size());
            // The time comes in with flush(), not with write(). Batches lie 200 ms apart, so 60
            // seconds starting at 1 s end with a flush at 60.8 s.
            buffer.flush(start_us + second * SECOND + batch * SECOND / 5);
        }
    }
}

// Counts the blocks really held, in units of 512 bytes, so that punched holes drop out; st_size
// would still include them. Gives -1 if the file cannot be examined.
int64_t allocated(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_blocks) * 512 : -1;
}

// Every packet from start to end is there, numbered one after the other.
void expect_whole(const std::string& path, const LiveBufferState::Extent& extent)
{
    ASSERT_EQ(0, extent.start_offset % 188);
    std::vector<uint8_t> data(extent.end_offset - extent.start_offset);
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_NE(-1, fd);
    ASSERT_EQ(static_cast<ssize_t>(data.size()), pread(fd, data.data(), data.size(), extent.start_offset));
    close(fd);
    // The beginning of the stream may have been given up, so the first number found is taken as it
    // is and only the steps after it are checked.
    int expected = -1;
    for (size_t offset = 0; offset < data.size(); offset += 188)
    {
        ASSERT_EQ(0x47, data[offset]) << "at " << extent.start_offset + offset;
        int number = 0;
        memcpy(&number, &data[offset + 4], sizeof(number));
        if (expected >= 0)
        {
            ASSERT_EQ(expected, number) << "at " << extent.start_offset + offset;
        }
        expected = number + 1;
    }
}

}

TEST(LiveBuffer, KeepsTheEndOfTheStreamWithinItsSizeAndLength)
{
    const struct
    {
        const char* name;
        int64_t max_bytes;
        int64_t max_us;
        int64_t kept_us_low, kept_us_high; // the span kept
    } cases[] = {
        // 1 MB is about 10 s of this stream.
        {"size", MEGABYTE, 3600 * SECOND, 9 * SECOND, 11 * SECOND},
        {"length", 100 * MEGABYTE, 20 * SECOND, 19 * SECOND, 20 * SECOND},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        EventChannel events;
        const std::string path = folder.file("live.ts");
        LiveBuffer buffer(path, {c.max_bytes, c.max_us, 0}, events);
        feed(buffer, 60);
        const LiveBufferState::Extent extent = buffer.get_state()->get_extent();
        // Offsets count from the start of the stream and do not move when old data is dropped:
        // 33,000 packets of 188 bytes end at 6,204,000, even where only 1 MB is kept.
        EXPECT_EQ(60LL * (PACKETS_A_SECOND / 5) * 5 * 188, extent.end_offset);
        EXPECT_LE(extent.end_offset - extent.start_offset, c.max_bytes);
        EXPECT_GE(extent.end_us - extent.start_us, c.kept_us_low);
        EXPECT_LE(extent.end_us - extent.start_us, c.kept_us_high);
        // What was given up is no longer on disk; a punched step is 64 KiB.
        EXPECT_LE(allocated(path), extent.end_offset - extent.start_offset + 64 * 1024 + 4096);
        expect_whole(path, extent);
        // Giving up old data to stay within the limits is normal running and raises no event.
        EXPECT_EQ(0u, events.get_pending());
    }
}

TEST(LiveBuffer, FindsTheMarkAtOrBeforeATime)
{
    TemporaryFolder folder;
    EventChannel events;
    LiveBuffer buffer(folder.file("live.ts"), {MEGABYTE, 3600 * SECOND, 0}, events);
    feed(buffer, 30);
    const std::shared_ptr<const LiveBufferState> state = buffer.get_state();
    const LiveBufferState::Extent extent = state->get_extent();
    // 25.5 s falls between the flushes at 25.4 s and 25.6 s, and the earlier one must be found.
    // The stream ends at 30.8 s and 1 MB holds about 10 s, so that mark is still in the buffer.
    const LiveBufferState::Mark late = state->find_mark(25 * SECOND + SECOND / 2);
    EXPECT_EQ(25 * SECOND + 2 * SECOND / 5, late.time_us);
    EXPECT_EQ(0, late.offset % 188);
    EXPECT_GT(late.offset, extent.start_offset);
    // Before the buffer: its first mark.
    const LiveBufferState::Mark early = state->find_mark(0);
    EXPECT_EQ(extent.start_us, early.time_us);
    EXPECT_EQ(extent.start_offset, early.offset);
}

TEST(LiveBuffer, ShrinksOnANearlyFullDiskAndSaysSoOnce)
{
    TemporaryFolder folder;
    struct statvfs space;
    ASSERT_EQ(0, statvfs(folder.get_path().c_str(), &space));
    const int64_t free_bytes = static_cast<int64_t>(space.f_bavail) * space.f_frsize;
    EventChannel events;
    std::vector<Glib::ustring> messages;
    events.signal_event().connect([&](const CoreEvent& event) {
        EXPECT_EQ(EventKind::ERROR, event.kind);
        messages.push_back(event.text);
    });
    const std::string path = folder.file("live.ts");
    // The space to leave free is 1 GB more than the disk has, so the shortage lasts even if some
    // space is freed meanwhile. 40 seconds are about 4.1 MB, enough to overrun the 1 MB left to
    // the buffer.
    LiveBuffer buffer(path, {100 * MEGABYTE, 3600 * SECOND, free_bytes + 1024 * MEGABYTE}, events);
    feed(buffer, 40);
    events.deliver();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("The disk is nearly full: the live buffer was cut to 1 MB", messages[0]);
    const LiveBufferState::Extent extent = buffer.get_state()->get_extent();
    EXPECT_EQ(MEGABYTE, extent.limit_bytes);
    EXPECT_LE(extent.end_offset - extent.start_offset, MEGABYTE);
    expect_whole(path, extent);
}

TEST(LiveBuffer, ItsFileGoesWithIt)
{
    TemporaryFolder folder;
    EventChannel events;
    const std::string path = folder.file("cache/quiva/live.ts");
    {
        // The inner scope ends the buffer's life between the two checks, so the second one sees
        // what its destructor leaves behind.
        LiveBuffer buffer(path, {MEGABYTE, 3600 * SECOND, 0}, events);
        feed(buffer, 2);
        EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
    }
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
}
