#include "core/exception.h"
#include "tests/support/streaming_context.h"
#include "dvb/device_manager.h"
#include "dvb/frontend.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "managers/scheduled_recording_streams.h"
#include "streaming/stream_manager.h"
#include "tests/managers/database_fixture.h"
#include "tests/managers/small_mux.h"
#include "tests/support/transport_stream_builder.h"
#include "tests/support/virtual_adapter.h"

#include <chrono>
#include <glibmm/miscutils.h>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

const uint32_t T1_FREQUENCY = 578000000;
const uint32_t T2_FREQUENCY = 586000000;

ScheduledRecording make_recording(const char* description, int channel_id, time_t start, int seconds,
                                  const std::string& device, int recurring_type = RECURRING_TYPE_ONCE,
                                  int action_after = ACTION_AFTER_NONE)
{
    ScheduledRecording recording;
    recording.description = description;
    recording.channel_id = channel_id;
    recording.start_time = start;
    recording.duration = seconds;
    recording.device = device;
    recording.recurring_type = recurring_type;
    recording.action_after = action_after;
    return recording;
}

// Streams of every tuner, "|" between tuners.
std::string describe(const StreamManager& streams)
{
    // Indexed by the stream's type, so the order has to follow ChannelStreamType.
    static const char* const names[] = { "display", "manual", "scheduled" };
    std::string text;
    for (const auto& thread : streams.get_frontend_threads())
    {
        // A separator goes before every tuner but the first, so idle tuners stay visible: "|"
        // means two idle ones and "manual:One|" an idle second one.
        if (&thread != &streams.get_frontend_threads().front())
        {
            text += "|";
        }
        for (const auto& stream : thread->get_streams())
        {
            text += std::string(text.empty() || text.back() == '|' ? "" : " ") + names[stream->get_type()] + ":" +
                    stream->get_channel().name.raw();
        }
    }
    return text;
}

// Returns the first match or null. The stream still belongs to the stream manager, so the pointer
// must not be used once a check may have stopped it.
const ChannelStream* find_stream(const StreamManager& streams, ChannelStreamType type, unsigned int channel_id)
{
    for (const auto& thread : streams.get_frontend_threads())
    {
        for (const auto& stream : thread->get_streams())
        {
            if (stream->get_type() == type && stream->get_channel().channel_id == channel_id)
            {
                return stream.get();
            }
        }
    }
    return nullptr;
}

// The PIDs of a recorded file and whether every packet starts with a sync byte.
std::set<int> recorded_pids(const std::string& file, bool& synchronised)
{
    std::vector<unsigned char> bytes = read_file_bytes(file);
    std::set<int> pids;
    // Ends up true only for a file that is not empty, is made of whole 188-byte packets and has
    // 0x47 at the start of each. A partial packet at the end is not read for its PID.
    synchronised = !bytes.empty() && bytes.size() % 188 == 0;
    for (size_t offset = 0; offset + 188 <= bytes.size(); offset += 188)
    {
        synchronised = synchronised && bytes[offset] == 0x47;
        // The mask removes the three flag bits above the 13-bit PID: 0x43 0x00 gives 0x300.
        pids.insert(((bytes[offset + 1] & 0x1F) << 8) | bytes[offset + 2]);
    }
    return pids;
}

// Tries the condition at least once, even with a timeout of 0, and once more after it first held,
// so the condition must bear repeating. Only the sleeps count towards the timeout; a slow
// condition makes the wait longer.
template <typename Condition>
bool wait_until(Condition condition, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms && !condition(); waited += 10)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Channels 1 "One" and 3 "Three" share T1, 2 "Two" is on T2; two DVB-T
// tuners that both receive both. Recordings go to the database's folder.
class ScheduledRecordingStreamsTest : public DatabaseFixture
{
protected:
    ScheduledRecordingStreamsTest() : manager(environment(), channels, streaming.configuration)
    {
        VirtualAdapterConfig config;
        config.add_adapter("DVB-T").add_adapter("DVB-T");
        const std::map<std::string, std::string> keys = { { "lock_delay_ms", "0" }, { "bit_rate", "2000000" } };
        config.add_transponder("T1", "0;1", T1_FREQUENCY, "t1.ts", keys);
        config.add_transponder("T2", "0;1", T2_FREQUENCY, "t2.ts", keys);
        adapter.reset(new VirtualAdapter(
            config, { { "t1.ts", make_mux({ { 101, 0x200 }, { 102, 0x300 } }) }, { "t2.ts", make_mux({ { 201, 0x500 } }) } }));
        devices.reset(new DeviceManager());
        devices->initialise();
        streams.reset(new StreamManager());
        streams->create(devices->get_frontends(), streaming.context);
        streams->start();

        old_folder = Glib::get_current_dir();
        EXPECT_EQ(0, chdir(folder.get_path().c_str()));

        channels.add_channels({ make_channel(1, "One", T1_FREQUENCY, 101),
                                             make_channel(2, "Two", T2_FREQUENCY, 201),
                                             make_channel(3, "Three", T1_FREQUENCY, 102) });
        manager.set_database_filename(path);
        manager.signal_quit().connect([this] {
            quits++;
            streams_at_quit = describe(*streams);
        });
        streaming.events.signal_event().connect([this](const CoreEvent& event) {
            update_count += event.kind == EventKind::STATE_CHANGED ? 1 : 0;
        });
    }
    ~ScheduledRecordingStreamsTest() override
    {
        streams.reset();
        EXPECT_EQ(0, chdir(old_folder.c_str()));
    }

    // The application's wiring, on this fixture's tuners and stream manager.
    ScheduledRecordingEnvironment environment()
    {
        ScheduledRecordingEnvironment environment;
        environment.devices = [this] {
            std::vector<RecordingDevice> list;
            for (const Frontend* frontend : devices->get_frontends())
            {
                list.push_back({ frontend->get_path(), frontend->get_frontend_type(), frontend->get_delivery_systems() });
            }
            return list;
        };
        environment.display_channel = [this]() -> const Channel* {
            return streams->has_display_stream() ? &streams->get_display_channel() : nullptr;
        };
        environment.check = [this](ScheduledRecordingManager& recordings) {
            update_scheduled_recording_streams(recordings, *streams, channels, streaming.events);
        };
        environment.session_bus = []() -> DBusGConnection* { return nullptr; };
        return environment;
    }

    std::string tuner(int index) { return devices->get_frontends().at(index)->get_path(); }
    Channel& channel(unsigned int id) { return channels.get_channel_by_id(id); }

    // The count of STATE_CHANGED news delivered so far.
    int delivered_updates()
    {
        streaming.events.deliver();
        return update_count;
    }

    std::unique_ptr<VirtualAdapter> adapter;
    OwnStreamingContext streaming;
    ChannelManager channels;
    std::unique_ptr<DeviceManager> devices;
    std::unique_ptr<StreamManager> streams;
    std::string old_folder;
    ScheduledRecordingManager manager;
    int quits = 0;
    std::string streams_at_quit;
    int update_count = 0;
};

}

TEST_F(ScheduledRecordingStreamsTest, DueRecordingsRunOnTheirTunerUntilTheyEnd)
{
    ASSERT_EQ(2u, devices->get_frontends().size());
    // A manual recording of One takes the first tuner; the schedule names
    // the second, which is idle, and leaves the manual one alone.
    streams->start_recording(channel(1));
    ASSERT_EQ("manual:One|", describe(*streams));

    const time_t start = time(nullptr);
    const int seconds = 8;
    manager.set_scheduled_recording(
        make_recording("News", 1, start, seconds, tuner(1), RECURRING_TYPE_ONCE, ACTION_AFTER_CLOSE));
    EXPECT_EQ("manual:One|scheduled:One", describe(*streams));
    EXPECT_EQ(1, delivered_updates());
    // Recurring, its current run already going; the first tuner is free at
    // that time and on its transponder. Its action must never run.
    manager.set_scheduled_recording(
        make_recording("Series", 3, start, seconds, "", RECURRING_TYPE_EVERY_DAY, ACTION_AFTER_CLOSE));
    EXPECT_EQ(tuner(0), manager.get_scheduled_recording(2).device);
    EXPECT_EQ("manual:One scheduled:Three|scheduled:One", describe(*streams));
    // Not due for a day: nothing starts.
    manager.set_scheduled_recording(make_recording("Tomorrow", 2, start + 86400, 600, ""));
    EXPECT_EQ("manual:One scheduled:Three|scheduled:One", describe(*streams));

    const ChannelStream* news = find_stream(*streams, CHANNEL_STREAM_TYPE_SCHEDULED_RECORDING, 1);
    const ChannelStream* series = find_stream(*streams, CHANNEL_STREAM_TYPE_SCHEDULED_RECORDING, 3);
    ASSERT_NE(nullptr, news);
    ASSERT_NE(nullptr, series);
    EXPECT_EQ("News", news->get_description());
    const std::string news_file = news->get_filename();
    const std::string series_file = series->get_filename();
    bool synchronised = false;
    ASSERT_TRUE(wait_until([&] { return recorded_pids(news_file, synchronised).count(0x200) != 0; }, 3000));
    EXPECT_TRUE(synchronised);
    // Each file holds its own service's video and not the neighbour's.
    EXPECT_EQ(0u, recorded_pids(news_file, synchronised).count(0x300));
    ASSERT_TRUE(wait_until([&] { return recorded_pids(series_file, synchronised).count(0x300) != 0; }, 3000));
    EXPECT_TRUE(synchronised);
    EXPECT_EQ(0u, recorded_pids(series_file, synchronised).count(0x200));

    // Both have ended once the clock passes their end: the one-time one is
    // removed, every scheduled stream stops, and only then does the
    // program quit, once.
    ASSERT_TRUE(wait_until([&] { return time(nullptr) > start + seconds; }, (seconds + 2) * 1000));
    delivered_updates();
    update_count = 0;
    update_scheduled_recording_streams(manager, *streams, channels, streaming.events);
    EXPECT_EQ(1, quits);
    EXPECT_EQ("manual:One|", streams_at_quit);
    EXPECT_EQ("manual:One|", describe(*streams));
    EXPECT_EQ(0, delivered_updates());
    EXPECT_THROW(manager.get_scheduled_recording(1), Exception);
    EXPECT_EQ((QueryResult{ { "2", "Series" }, { "3", "Tomorrow" } }),
              query(path, "SELECT scheduled_recording_id, description FROM scheduled_recording ORDER BY 1"));

    // The recurring one moves on to tomorrow and never quits the program.
    EXPECT_TRUE(manager.is_dirty());
    manager.save(connection);
    EXPECT_EQ(get_next_start_time(start, RECURRING_TYPE_EVERY_DAY), manager.get_scheduled_recording(2).start_time);
    update_scheduled_recording_streams(manager, *streams, channels, streaming.events);
    EXPECT_EQ(1, quits);
    EXPECT_EQ("manual:One|", describe(*streams));
}

TEST_F(ScheduledRecordingStreamsTest, TunerNotPresentAndChannelGone)
{
    const time_t now = time(nullptr);
    const std::string missing = adapter->get_root() + "/adapter7/frontend0";
    // The recording is kept, its start fails, and a due recording behind it
    // still starts.
    EXPECT_EQ("Failed to find frontend '" + missing + "' for scheduled recording",
              message_of([&] { manager.set_scheduled_recording(make_recording("Lost", 2, now - 60, 3600, missing)); }));
    EXPECT_EQ(1, count("scheduled_recording"));
    EXPECT_EQ("|", describe(*streams));
    EXPECT_EQ("Failed to find frontend '" + missing + "' for scheduled recording",
              message_of([&] { manager.set_scheduled_recording(make_recording("Here", 1, now - 60, 3600, tuner(0))); }));
    EXPECT_EQ("scheduled:One|", describe(*streams));
    // A one-time recording that has ended is removed and its action follows
    // even though the check its removal runs fails on the missing tuner.
    EXPECT_EQ("Failed to find frontend '" + missing + "' for scheduled recording",
              message_of([&] {
                  manager.set_scheduled_recording(
                      make_recording("Over", 3, now - 60, 600, tuner(1), RECURRING_TYPE_ONCE, ACTION_AFTER_CLOSE));
              }));
    EXPECT_EQ("scheduled:One|scheduled:Three", describe(*streams));
    EXPECT_EQ("Failed to find frontend '" + missing + "' for scheduled recording",
              message_of([&] { manager.check_scheduled_recordings(now + 700); }));
    EXPECT_EQ(1, quits);
    EXPECT_EQ("scheduled:One|", describe(*streams));
    EXPECT_EQ(2u, manager.get_scheduled_recordings().size());

    // Once the channel is gone from the list its recordings are passed over.
    // The list is replaced only while no tuner is setting up a stream of it.
    ASSERT_TRUE(streaming.settle(*streams));
    channels.clear();
    channels.add_channel(make_channel(1, "One", T1_FREQUENCY, 101));
    delivered_updates();
    update_count = 0;
    update_scheduled_recording_streams(manager, *streams, channels, streaming.events);
    EXPECT_EQ("scheduled:One|", describe(*streams));
    EXPECT_EQ(1, delivered_updates());
}

// A hold keeps back the recordings of its own manager only: each core of a
// process has its own. What fell due starts at the first check after.
TEST_F(ScheduledRecordingStreamsTest, AHoldKeepsBackOnlyItsOwnManagersRecordings)
{
    ScheduledRecordingManager other(environment(), channels, streaming.configuration);
    const time_t now = time(nullptr);
    {
        ScheduledRecordingHold elsewhere(other);
        manager.set_scheduled_recording(make_recording("Free", 1, now - 60, 3600, tuner(0)));
        EXPECT_EQ("scheduled:One|", describe(*streams));
        ScheduledRecordingHold held(manager);
        EXPECT_TRUE(manager.is_held());
        manager.set_scheduled_recording(make_recording("Held", 2, now - 60, 3600, tuner(1)));
        EXPECT_EQ("scheduled:One|", describe(*streams));
    }
    EXPECT_FALSE(manager.is_held());
    EXPECT_FALSE(other.is_held());
    update_scheduled_recording_streams(manager, *streams, channels, streaming.events);
    EXPECT_EQ("scheduled:One|scheduled:Two", describe(*streams));
}
