#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/event_channel.h"
#include "streaming/buffer_catch_up.h"
#include "streaming/live_buffer.h"
#include "streaming/stream_output.h"
#include "tests/streaming/numbered_packets.h"
#include "tests/support/database_test_support.h"

// A recording that begins in the live buffer: where it starts for a
// programme's start time, and that the copy joins the live packets with
// nothing lost and nothing twice, whichever the frontend thread flushes first.

namespace {

const int64_t SECOND = 1000000;
const int64_t MEGABYTE = 1024 * 1024;
// A batch every 50 ms of a 4 Mbit/s channel.
const int BATCH_PACKETS = 133;
const int BATCHES_A_SECOND = 20;

// The display's buffer in a folder of its own, fed batch by batch as the
// frontend thread does.
struct Feed
{
    explicit Feed(int64_t max_bytes) : buffer(folder.file("live.ts"), {max_bytes, 3600 * SECOND, 0}, events) {}

    TemporaryFolder folder;
    EventChannel events;
    LiveBuffer buffer;
    int next = 0;
    int64_t now_us = SECOND;

    std::vector<uint8_t> batch()
    {
        std::vector<uint8_t> data = numbered_packets(next, BATCH_PACKETS);
        next += BATCH_PACKETS;
        now_us += SECOND / BATCHES_A_SECOND;
        buffer.write(data.data(), data.size());
        return data;
    }
    void run(int seconds)
    {
        for (int i = 0; i < seconds * BATCHES_A_SECOND; i++)
        {
            batch();
            buffer.flush(now_us);
        }
    }
};

}

TEST(BufferCatchUp, StartsAtTheProgrammesStartOrTheOldestPoint)
{
    // 2 MB hold about 4 s of this stream.
    Feed feed(2 * MEGABYTE);
    feed.run(30);
    const std::shared_ptr<const LiveBufferState> state = feed.buffer.get_state();
    const LiveBufferState::Extent extent = state->get_extent();
    ASSERT_GT(extent.end_us - extent.start_us, 3 * SECOND);
    ASSERT_LT(extent.end_us - extent.start_us, 5 * SECOND);
    // The wall clock reads 12:00:00 as the last batch is written.
    const time_t noon = 1798977600;
    const int64_t real_us = noon * SECOND;
    const struct
    {
        const char* name;
        time_t programme_start;
        bool found;
        bool from_programme_start;
        time_t from;
    } cases[] = {
        {"inside the buffer", noon - 2, true, true, noon - 2},
        {"before the buffer", noon - 20, true, false, noon - (extent.end_us - extent.start_us) / SECOND},
        {"not begun", noon + 60, false, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CatchUpStart start;
        ASSERT_EQ(c.found, find_catch_up_start(*state, c.programme_start, real_us, extent.end_us, start));
        if (!c.found)
        {
            continue;
        }
        EXPECT_EQ(c.from_programme_start, start.from_programme_start);
        EXPECT_NEAR(c.from, start.from, 1);
        const int64_t wanted_us = extent.end_us - (noon - c.programme_start) * SECOND;
        EXPECT_EQ(0, start.offset % 188);
        if (c.from_programme_start)
        {
            // A little before the start, never after it, and less than a second early.
            EXPECT_LE(start.offset, state->find_mark(wanted_us).offset);
            EXPECT_GE(start.offset, state->find_mark(wanted_us - SECOND).offset);
            EXPECT_GT(start.offset, extent.start_offset);
        }
        else
        {
            EXPECT_EQ(extent.start_offset, start.offset);
        }
    }

    Feed empty(2 * MEGABYTE);
    CatchUpStart start;
    EXPECT_FALSE(find_catch_up_start(*empty.buffer.get_state(), noon - 2, real_us, SECOND, start));
}

TEST(BufferCatchUp, JoinsTheLiveStreamWithoutAGapOrARepeat)
{
    const struct
    {
        const char* name;
        bool display_flushes_first;
        // Where the copy begins: a mark's offset, or 0 of a buffer trimmed since.
        bool from_first_byte;
        // Another instance took the file for a stale one and removed its name.
        bool file_removed;
    } cases[] = {
        {"display flushed first", true, false, false},
        {"recording flushed first", false, false, false},
        {"start given up before the copy", true, true, false},
        {"file removed by name", true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 4 MB are about 8 s, more than a slice of the copy.
        Feed feed(4 * MEGABYTE);
        feed.run(20);
        LiveBuffer& buffer = feed.buffer;
        const std::string recording = feed.folder.file("recording.ts");
        const std::shared_ptr<const LiveBufferState> state = buffer.get_state();
        const int64_t start_offset = c.from_first_byte ? 0 : state->find_mark(feed.now_us - 6 * SECOND).offset;
        const int first = static_cast<int>(std::max(start_offset, state->get_extent().start_offset) / 188);
        StreamOutput output(recording, false);
        output.create();
        if (c.file_removed)
        {
            ASSERT_EQ(0, unlink(state->get_path().c_str()));
        }
        BufferCatchUp copy(state, start_offset);
        bool live = false;
        for (int i = 0; i < 3 * BATCHES_A_SECOND; i++)
        {
            live = live || copy.finish(output);
            const std::vector<uint8_t> data = feed.batch();
            if (live)
            {
                output.write(data.data(), data.size());
            }
            if (c.display_flushes_first)
            {
                buffer.flush(feed.now_us);
            }
            if (!live)
            {
                copy.copy_slice(output);
            }
            if (!c.display_flushes_first)
            {
                buffer.flush(feed.now_us);
            }
            output.flush();
        }
        ASSERT_TRUE(live);
        const std::vector<int> numbers = read_packet_numbers(recording);
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(first, numbers.front());
        EXPECT_EQ(feed.next - 1, numbers.back());
        for (size_t i = 1; i < numbers.size(); i++)
        {
            ASSERT_EQ(numbers[i - 1] + 1, numbers[i]) << "at packet " << i;
        }
    }
}
