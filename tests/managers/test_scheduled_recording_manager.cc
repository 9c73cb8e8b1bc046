#include "core/common.h"
#include "core/configuration.h"
#include "core/event_channel.h"
#include "core/exception.h"
#include "data/statement.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "tests/managers/database_fixture.h"
#include "tests/managers/time_zone_fixture.h"

namespace {

const char* const DEVICE_0 = "/dev/dvb/adapter0/frontend0";
const char* const DEVICE_1 = "/dev/dvb/adapter1/frontend0";
const char* const DEVICE_S = "/dev/dvb/adapter2/frontend0";

// Transponders are told apart by frontend type and frequency, the only tuning values set here.
// Channels 1 and 2 both get 578000000 and so can share a tuner; 586000000 and 594000000 each need
// one of their own.
Channel make_channel(unsigned int id, fe_type_t type, unsigned int frequency, int service_id)
{
    Channel channel;
    channel.channel_id = id;
    channel.name = "Channel " + std::to_string(id);
    channel.transponder.frontend_type = type;
    channel.transponder.frontend_parameters.frequency = frequency;
    channel.service_id = service_id;
    return channel;
}

Channel make_t2_channel(unsigned int id, unsigned int frequency, int service_id)
{
    Channel channel = make_channel(id, FE_OFDM, frequency, service_id);
    channel.transponder.set_delivery_system(SYS_DVBT2);
    return channel;
}

ScheduledRecording make_recording(const char* description, int channel_id, time_t start, int minutes,
                                  int recurring_type = RECURRING_TYPE_ONCE, const char* device = "")
{
    ScheduledRecording recording;
    recording.description = description;
    recording.channel_id = channel_id;
    recording.start_time = start;
    recording.duration = minutes * 60;
    recording.recurring_type = recurring_type;
    recording.device = device;
    return recording;
}

// Channels 1 and 2 share a DVB-T transponder, 3 and 5 are on two others, 4
// is DVB-S, 6 DVB-T2 on the frequency of 1. Two DVB-T tuners, the second
// also DVB-T2, and one DVB-S tuner.
class ScheduledRecordingManagerTest : public DatabaseFixture
{
protected:
    ScheduledRecordingManagerTest() : manager(environment(), channels, configuration)
    {
        channels.add_channels({ make_channel(1, FE_OFDM, 578000000, 1), make_channel(2, FE_OFDM, 578000000, 2),
                                make_channel(3, FE_OFDM, 586000000, 1), make_channel(4, FE_QPSK, 11836000, 9),
                                make_channel(5, FE_OFDM, 594000000, 1), make_t2_channel(6, 578000000, 1) });
        manager.set_database_filename(path);
    }

    ScheduledRecordingEnvironment environment()
    {
        ScheduledRecordingEnvironment environment;
        environment.devices = [] {
            return std::vector<RecordingDevice>{ { DEVICE_0, FE_OFDM, {} },
                                                  { DEVICE_1, FE_OFDM, { SYS_DVBT, SYS_DVBT2 } },
                                                  { DEVICE_S, FE_QPSK, {} } };
        };
        environment.display_channel = [this] { return display_channel; };
        environment.check = [this](ScheduledRecordingManager&) { checks++; };
        environment.session_bus = []() -> DBusGConnection* { return nullptr; };
        return environment;
    }

    ScheduledRecording stored(size_t index)
    {
        const ScheduledRecordingList recordings = manager.get_scheduled_recordings();
        auto recording = recordings.begin();
        std::advance(recording, index);
        return *recording;
    }

    // A one-time recording that ended an hour ago, with its after-action.
    ScheduledRecording ended(const char* description, int action_after, int recurring_type = RECURRING_TYPE_ONCE)
    {
        ScheduledRecording recording = make_recording(description, 1, now - 7200, 60, recurring_type, DEVICE_0);
        recording.action_after = action_after;
        return recording;
    }

    // Stores a row as an older run of the program left it.
    void insert(const char* description, int recurring_type, int action_after, int channel_id, time_t start,
                int duration)
    {
        // NULL lets SQLite hand out the next id. The other values follow the order of the table's
        // columns. The description is pasted between quotes, so it must not hold a single quote
        // itself.
        Statement::execute(connection, "INSERT INTO scheduled_recording VALUES (NULL, '" + std::string(description) +
                                           "', " + std::to_string(recurring_type) + ", " +
                                           std::to_string(action_after) + ", " + std::to_string(channel_id) + ", " +
                                           std::to_string(start) + ", " + std::to_string(duration) + ", '" +
                                           DEVICE_0 + "')");
    }

    ChannelManager channels;
    Configuration configuration;
    ScheduledRecordingManager manager;
    const Channel* display_channel = nullptr;
    int checks = 0;
    const time_t now = time(nullptr);
    // Has to stay below now, since members are initialised in the order of their declaration.
    const time_t tomorrow = now + 86400;
};

TEST_F(ScheduledRecordingManagerTest, NewRecordingIsSavedAtOnceAndChecked)
{
    manager.set_scheduled_recording(make_recording("Film", 3, tomorrow, 90, RECURRING_TYPE_EVERY_WEEK));
    EXPECT_EQ(1, checks);
    EXPECT_FALSE(manager.is_dirty());
    EXPECT_EQ(1, stored(0).scheduled_recording_id);
    EXPECT_EQ(DEVICE_0, stored(0).device);
    EXPECT_EQ((QueryResult{ { "1", "Film", "2", "0", "3", std::to_string(tomorrow), "5400", DEVICE_0 } }),
              query(path, "SELECT * FROM scheduled_recording"));

    ScheduledRecordingManager loaded(environment(), channels, configuration);
    loaded.load(connection);
    ScheduledRecording copy = loaded.get_scheduled_recording(1);
    EXPECT_EQ("Film", copy.description);
    EXPECT_EQ(tomorrow, copy.start_time);
    EXPECT_EQ(DEVICE_0, copy.device);
    EXPECT_EQ("Scheduled recording '42' not found", message_of([&] { loaded.get_scheduled_recording(42); }));
}

TEST_F(ScheduledRecordingManagerTest, RefusedRequestsChangeNothing)
{
    TimeZone zone;
    time_t evening = TimeZone::local(2030, 5, 2, 20, 0);
    manager.set_scheduled_recording(make_recording("Daily", 1, evening, 60, RECURRING_TYPE_EVERY_DAY, DEVICE_0));
    std::string before = dump_database(path);

    struct Case
    {
        ScheduledRecording recording;
        std::string message;
    };
    const Case cases[] = {
        { make_recording("Other transponder", 3, evening + 2 * 86400 + 1800, 15, 0, DEVICE_0),
          "Not scheduled: the tuner records 'Daily' on Channel 1 at " + get_time_text(evening, "%a %H:%M") },
        { make_recording("Same again", 1, evening, 60),
          "Failed to save scheduled recording because you have already have a scheduled recording called 'Daily' "
          "which is scheduled for the same time on the same channel." },
        { make_recording("Lost", 9, evening, 60), "Channel '9' not found" },
        { make_recording("Zero", 1, evening + 3 * 86400, 0),
          "Failed to save scheduled recording 'Zero' because its duration is not above zero" },
        { make_recording("Backwards", 1, evening + 3 * 86400, -10, RECURRING_TYPE_EVERY_DAY),
          "Failed to save scheduled recording 'Backwards' because its duration is not above zero" },
        { ended("Over, then close", ACTION_AFTER_CLOSE),
          "Failed to save scheduled recording 'Over, then close' because it has already ended" },
        { ended("Over, then shut down", ACTION_AFTER_SHUTDOWN),
          "Failed to save scheduled recording 'Over, then shut down' because it has already ended" },
        { ended("Over, unknown type", ACTION_AFTER_CLOSE, 9),
          "Failed to save scheduled recording 'Over, unknown type' because it has already ended" },
    };
    for (const Case& test : cases)
    {
        EXPECT_EQ(test.message, message_of([&] { manager.set_scheduled_recording(test.recording); }));
        EXPECT_EQ(1u, manager.get_scheduled_recordings().size());
        EXPECT_FALSE(manager.is_dirty());
        EXPECT_EQ(before, dump_database(path));
    }
    // On the same transponder the tuner is shared.
    manager.set_scheduled_recording(make_recording("Same transponder", 2, evening + 2 * 86400 + 1800, 15, 0, DEVICE_0));
    EXPECT_EQ(2u, manager.get_scheduled_recordings().size());
    // None of the ended ones was kept to quit the program at the next check.
    int quits = 0;
    manager.signal_quit().connect([&] { quits++; });
    manager.check_scheduled_recordings(now);
    EXPECT_EQ(0, quits);
    // A recurring recording that began in the past moves on instead.
    manager.set_scheduled_recording(make_recording("Old series", 5, now - 7 * 86400, 30, RECURRING_TYPE_EVERY_WEEK));
    EXPECT_EQ(3u, manager.get_scheduled_recordings().size());
}

TEST_F(ScheduledRecordingManagerTest, DeviceChoice)
{
    manager.set_scheduled_recording(make_recording("First", 1, tomorrow, 60));
    EXPECT_EQ(DEVICE_0, stored(0).device);
    // The first tuner is busy on another transponder, the second is free.
    manager.set_scheduled_recording(make_recording("Second", 3, tomorrow + 600, 60));
    EXPECT_EQ(DEVICE_1, stored(1).device);
    // A service of the first transponder fits on the first tuner again.
    manager.set_scheduled_recording(make_recording("Third", 2, tomorrow + 900, 60));
    EXPECT_EQ(DEVICE_0, stored(2).device);
    manager.set_scheduled_recording(make_recording("Satellite", 4, tomorrow, 60));
    EXPECT_EQ(DEVICE_S, stored(3).device);

    // Both tuners are busy on other transponders: the first one's recording
    // is named.
    EXPECT_EQ("Not scheduled: the tuner records 'First' on Channel 1 at " + get_time_text(tomorrow, "%a %H:%M"),
              message_of([&] { manager.set_scheduled_recording(make_recording("Busy", 5, tomorrow + 1800, 10)); }));
    EXPECT_EQ(4u, manager.get_scheduled_recordings().size());
    // No tuner of its kind at all is not a conflict.
    Channel cable = make_channel(7, FE_QAM, 346000000, 1);
    channels.add_channels({ cable });
    EXPECT_EQ("Failed to set scheduled recording for 'Cable' at " +
                  make_recording("", 0, tomorrow + 1800, 0).get_start_time_text() +
                  ": There are no devices available at that time",
              message_of([&] { manager.set_scheduled_recording(make_recording("Cable", 7, tomorrow + 1800, 10)); }));

    // Showing a channel of the second transponder: a recording there goes
    // to the first free tuner; one elsewhere keeps looking and takes the last.
    Channel& shown = channels.get_channel_by_id(3);
    display_channel = &shown;
    manager.set_scheduled_recording(make_recording("Shown transponder", 3, tomorrow + 7200, 10));
    EXPECT_EQ(DEVICE_0, stored(4).device);
    manager.set_scheduled_recording(make_recording("Elsewhere", 1, tomorrow + 9000, 10));
    EXPECT_EQ(DEVICE_1, stored(5).device);
}

// A DVB-T2 channel goes to the tuner that receives DVB-T2, though the first
// is free; its DVB-T neighbour on the same frequency is another transponder.
TEST_F(ScheduledRecordingManagerTest, DeviceChoiceComparesDeliverySystems)
{
    manager.set_scheduled_recording(make_recording("T2", 6, tomorrow, 60));
    EXPECT_EQ(DEVICE_1, stored(0).device);
    manager.set_scheduled_recording(make_recording("T beside", 1, tomorrow, 60));
    EXPECT_EQ(DEVICE_0, stored(1).device);
    // Later both tuners hold DVB-T transponders: the T2 channel cannot go
    // to the first.
    manager.set_scheduled_recording(make_recording("T later", 3, tomorrow + 7200, 60));
    EXPECT_EQ(DEVICE_0, stored(2).device);
    manager.set_scheduled_recording(make_recording("T later too", 5, tomorrow + 7200, 60));
    EXPECT_EQ(DEVICE_1, stored(3).device);
    // The one tuner that receives it is the one in the way.
    EXPECT_EQ("Not scheduled: the tuner records 'T later too' on Channel 5 at " +
                  get_time_text(tomorrow + 7200, "%a %H:%M"),
              message_of([&] { manager.set_scheduled_recording(make_recording("T2 later", 6, tomorrow + 7200, 10)); }));
}

TEST_F(ScheduledRecordingManagerTest, UpdatesTakeOverOnlyRealChanges)
{
    manager.set_scheduled_recording(make_recording("Original", 1, tomorrow, 60));
    ScheduledRecording edit = manager.get_scheduled_recording(1);
    edit.description = "Renamed";
    manager.set_scheduled_recording(edit);
    // A new description alone does not count as a change: list and file both keep the old one,
    // without an error.
    EXPECT_EQ("Original", stored(0).description);
    EXPECT_EQ("Original", query_value(path, "SELECT description FROM scheduled_recording"));

    // Moved to another transponder at the same time: its own earlier
    // version does not make its tuner busy.
    edit.channel_id = 3;
    // Emptying the device makes the manager choose again. If the stored version counted as a
    // rival, DEVICE_0 would be busy with channel 1 and the choice would fall on DEVICE_1.
    edit.device = "";
    manager.set_scheduled_recording(edit);
    EXPECT_EQ(1u, manager.get_scheduled_recordings().size());
    EXPECT_EQ(3, stored(0).channel_id);
    EXPECT_EQ("Renamed", stored(0).description);
    EXPECT_EQ(DEVICE_0, stored(0).device);
    EXPECT_EQ((QueryResult{ { "1", "3", "Renamed" } }),
              query(path, "SELECT scheduled_recording_id, channel_id, description FROM scheduled_recording"));

    // An id that is not stored is neither added nor updated.
    ScheduledRecording stranger = make_recording("Stranger", 1, tomorrow + 86400, 60);
    stranger.scheduled_recording_id = 77;
    manager.set_scheduled_recording(stranger);
    EXPECT_EQ(1u, manager.get_scheduled_recordings().size());
}

TEST_F(ScheduledRecordingManagerTest, DeleteRemovesFromListAndFile)
{
    manager.set_scheduled_recording(make_recording("A", 1, tomorrow, 60));
    manager.set_scheduled_recording(make_recording("B", 1, tomorrow + 3600, 60));
    checks = 0;
    manager.delete_scheduled_recording(1);
    manager.delete_scheduled_recording(42);
    // The unknown id 42 is no error and runs the check as well, hence 2.
    EXPECT_EQ(2, checks);
    EXPECT_EQ(1u, manager.get_scheduled_recordings().size());
    EXPECT_EQ((QueryResult{ { "B" } }), query(path, "SELECT description FROM scheduled_recording"));
}

TEST_F(ScheduledRecordingManagerTest, FinishedOneTimeRecordingIsRemovedThenItsActionRuns)
{
    int quits = 0;
    size_t left_at_quit = 99;
    int checks_at_quit = 0;
    // Copies the state at the moment of the signal; afterwards it could no longer be told whether
    // removal and check came first.
    manager.signal_quit().connect([&] {
        quits++;
        left_at_quit = manager.get_scheduled_recordings().size();
        checks_at_quit = checks;
    });
    ScheduledRecording recurring = make_recording("Recurring", 2, now + 3600, 30, RECURRING_TYPE_EVERY_DAY);
    recurring.action_after = ACTION_AFTER_CLOSE;
    manager.set_scheduled_recording(recurring);
    // Ends at now + 540: still running when it is stored, which keeps it from being refused, and
    // over at the check ten minutes on. 'Running' lasts until now + 1740 and is the one left due.
    ScheduledRecording ends = make_recording("Ends", 1, now - 60, 10);
    ends.action_after = ACTION_AFTER_CLOSE;
    manager.set_scheduled_recording(ends);
    manager.set_scheduled_recording(make_recording("Running", 3, now - 60, 30));
    checks = 0;

    // Ten minutes on, the first has ended.
    const time_t later = now + 600;
    ScheduledRecordingList due = manager.check_scheduled_recordings(later);
    EXPECT_EQ(1, quits);
    EXPECT_EQ(2u, left_at_quit);
    EXPECT_EQ(1, checks_at_quit); // the delete's own check (which stops its stream) came first
    ASSERT_EQ(1u, due.size());
    EXPECT_EQ("Running", due.front().description);
    EXPECT_EQ(due.front().scheduled_recording_id, manager.get_scheduled_recording_id(3, later));
    EXPECT_EQ(0, manager.get_scheduled_recording_id(2, later));

    // Days later the recurring one has ended and must move on, but its
    // action never runs.
    due = manager.check_scheduled_recordings(later + 3 * 86400);
    EXPECT_EQ(1, quits);
    // One check moves the daily recording by one step only, to a run that is over by then too, so
    // nothing is due. The list is left dirty because a check does not write the new start itself.
    EXPECT_TRUE(due.empty());
    EXPECT_TRUE(manager.is_dirty());
}

TEST_F(ScheduledRecordingManagerTest, ShutdownWithoutABusIsReported)
{
    ScheduledRecording ends = make_recording("Ends", 1, now - 60, 10);
    ends.action_after = ACTION_AFTER_SHUTDOWN;
    manager.set_scheduled_recording(ends);
    // The null bus only fails the action. The recording was removed before that, so the next check
    // does not try the shutdown again.
    EXPECT_EQ("DBus connection not available", message_of([&] { manager.check_scheduled_recordings(now + 600); }));
    EXPECT_TRUE(manager.get_scheduled_recordings().empty());
}

TEST_F(ScheduledRecordingManagerTest, RecurringRecordingCatchesUpOneStepPerTick)
{
    // Three days off: the last run ended two days ago plus a few hours.
    time_t first = now - 3 * 86400 + 3600;
    // Inserted by SQL because set_scheduled_recording() would move the past start on at once, and
    // the first step would be missed.
    Statement::execute(connection, "INSERT INTO scheduled_recording VALUES (NULL, 'Daily', 1, 0, 1, " +
                                       std::to_string(first) + ", 1800, '" + DEVICE_0 + "')");
    manager.load(connection);
    EXPECT_TRUE(manager.is_dirty());
    time_t expected = first;
    for (int tick = 1; tick <= 3; tick++)
    {
        manager.check_scheduled_recordings();
        manager.save(connection);
        // Worked out from the previous expectation and not from now, so a round that jumped
        // several days would fail. Three rounds take the start from now - 3 days + 1 hour to now +
        // 1 hour.
        expected = get_next_start_time(expected, RECURRING_TYPE_EVERY_DAY);
        EXPECT_EQ(std::to_string(expected), query_value(path, "SELECT start_time FROM scheduled_recording"))
            << "tick " << tick;
        EXPECT_EQ(expected, stored(0).start_time);
    }
    EXPECT_GT(expected, now);
    manager.check_scheduled_recordings();
    EXPECT_FALSE(manager.is_dirty());
}

// A type outside 0 to 3 is once in every rule: loading, removing after its
// end, saving.
TEST_F(ScheduledRecordingManagerTest, UnknownRecurringTypeIsOnce)
{
    insert("Ended", 9, ACTION_AFTER_NONE, 1, now - 7200, 1800);
    insert("Later", -1, ACTION_AFTER_NONE, 1, now + 3600, 1800);
    manager.load(connection);
    ASSERT_EQ(1u, manager.get_scheduled_recordings().size());
    EXPECT_EQ("Later", stored(0).description);
    // Leaving out an ended row does not make the list dirty; the row stays in the file until the
    // next write.
    EXPECT_FALSE(manager.is_dirty());

    EXPECT_EQ(1u, manager.check_scheduled_recordings(now + 3660).size());
    // It ran until now + 5400 and is removed at now + 10800, where a series would have moved on.
    EXPECT_TRUE(manager.check_scheduled_recordings(now + 3 * 3600).empty());
    EXPECT_TRUE(manager.get_scheduled_recordings().empty());
    manager.save(connection);
    EXPECT_EQ(0, count("scheduled_recording"));
    EXPECT_FALSE(manager.is_dirty());
}

// 02:30 every day, and every week, across the night summer time begins:
// 03:30 that one day, 02:30 again after it, as the minute ticks move the
// recordings on; also when the program starts again on that day.
TEST_F(ScheduledRecordingManagerTest, SpringForwardKeepsTheTimeOfDay)
{
    TimeZone zone;
    manager.set_scheduled_recording(make_recording("Night", 1, TimeZone::local(2025, 3, 29, 2, 30), 30,
                                                   RECURRING_TYPE_EVERY_DAY, DEVICE_0));
    // Saving moved it on at once: it lies in the past.
    std::vector<std::string> night = { TimeZone::text(manager.get_scheduled_recording(1).start_time) };
    for (int tick = 0; tick < 2; tick++)
    {
        manager.check_scheduled_recordings();
        manager.save(connection);
        night.push_back(TimeZone::text(manager.get_scheduled_recording(1).start_time));
    }
    EXPECT_EQ((std::vector<std::string>{ "2025-03-30 Sun 03:30", "2025-03-31 Mon 02:30", "2025-04-01 Tue 02:30" }),
              night);
    manager.delete_scheduled_recording(1);

    manager.set_scheduled_recording(make_recording("Week", 2, TimeZone::local(2025, 3, 23, 2, 30), 30,
                                                   RECURRING_TYPE_EVERY_WEEK, DEVICE_0));
    const time_t sunday = manager.get_scheduled_recording(2).start_time;
    std::vector<std::string> week = { TimeZone::text(sunday) };
    // On the Sunday its time of day is stored beside it; the table of the
    // recordings keeps its columns.
    EXPECT_EQ((QueryResult{ { "2", std::to_string(sunday), "9000" } }),
              query(path, "SELECT * FROM scheduled_recording_time_of_day"));
    EXPECT_EQ("8", query_value(path, "SELECT COUNT(*) FROM pragma_table_info('scheduled_recording')"));
    ScheduledRecordingManager restarted(environment(), channels, configuration);
    restarted.load(connection);
    for (int tick = 0; tick < 2; tick++)
    {
        restarted.check_scheduled_recordings();
        restarted.save(connection);
        week.push_back(TimeZone::text(restarted.get_scheduled_recording(2).start_time));
    }
    EXPECT_EQ((std::vector<std::string>{ "2025-03-30 Sun 03:30", "2025-04-06 Sun 02:30", "2025-04-13 Sun 02:30" }),
              week);
    EXPECT_EQ(std::to_string(restarted.get_scheduled_recording(2).start_time),
              query_value(path, "SELECT start_time FROM scheduled_recording"));
    EXPECT_EQ("0", query_value(path, "SELECT COUNT(*) FROM scheduled_recording_time_of_day"));
}

TEST_F(ScheduledRecordingManagerTest, SaveAndLoadDropEndedOneTimeRecordings)
{
    Statement::execute(connection, "INSERT INTO scheduled_recording VALUES (NULL, 'Gone', 0, 0, 1, " +
                                       std::to_string(now - 7200) + ", 1800, '/d')");
    Statement::execute(connection, "INSERT INTO scheduled_recording VALUES (NULL, 'Later', 0, 0, 1, " +
                                       std::to_string(now + 7200) + ", 1800, '/d')");
    Statement::execute(connection, "INSERT INTO scheduled_recording VALUES (NULL, 'Sooner', 0, 0, 1, " +
                                       std::to_string(now + 3600) + ", 1800, '/d')");
    manager.load(connection);
    ASSERT_EQ(2u, manager.get_scheduled_recordings().size());
    // After loading, the list is ordered by start and not by id: row 3 comes before row 2.
    EXPECT_EQ("Sooner", stored(0).description);
    EXPECT_FALSE(manager.is_dirty());
    manager.save(connection); // not dirty: the ended row stays for now
    EXPECT_EQ(3, count("scheduled_recording"));
    // Adding a recording writes the file anew, and that is when row 1 disappears.
    manager.set_scheduled_recording(make_recording("New", 3, now + 86400, 10));
    EXPECT_EQ((QueryResult{ { "2", "Later" }, { "3", "Sooner" }, { "4", "New" } }),
              query(path, "SELECT scheduled_recording_id, description FROM scheduled_recording ORDER BY 1"));
}

// The settings are shared by every test process on the bus, so the guide
// event cases live in this one test.
TEST_F(ScheduledRecordingManagerTest, GuideEventsWithExtraMinutes)
{
    TimeZone zone;
    time_t eight = TimeZone::local(2030, 5, 2, 20, 0);
    EpgEvent event;
    event.channel_id = 1;
    event.start_time = static_cast<int>(convert_to_utc_time(eight)); // the broadcast scale
    event.duration = 3600;
    event.texts.push_back({ 0, 0, "eng", "Evening film", "", "" });

    struct Case
    {
        int before, after;
        bool scheduled;
    };
    // A recording made from the event covers it with any padding, none included.
    const Case cases[] = { { 5, 10, true }, { 0, 0, true }, { 5, 0, true } };
    for (const Case& test : cases)
    {
        configuration.set_int("record_extra_before", test.before);
        configuration.set_int("record_extra_after", test.after);
        ASSERT_EQ(test.before, configuration.get_int("record_extra_before")) << "settings need the session bus";
        manager.add_scheduled_recording(event);
        const ScheduledRecording made = manager.get_scheduled_recordings().back();
        EXPECT_EQ(eight - test.before * 60, made.start_time);
        EXPECT_EQ(3600 + (test.before + test.after) * 60, made.duration);
        EXPECT_EQ("Evening film", made.description);
        EXPECT_EQ("Failed to save scheduled recording because you have already have a scheduled recording called "
                  "'Evening film' which is scheduled for the same time on the same channel.",
                  message_of([&] { manager.add_scheduled_recording(event); }));
        EXPECT_EQ(test.scheduled, manager.is_scheduled(event)) << test.before << "/" << test.after;
        size_t count = manager.get_scheduled_recordings().size();
        manager.remove_scheduled_recording(event);
        EXPECT_EQ(test.scheduled ? count - 1 : count, manager.get_scheduled_recordings().size());
        EXPECT_FALSE(manager.is_scheduled(event));
        if (!test.scheduled)
        {
            manager.delete_scheduled_recording(made.scheduled_recording_id);
        }
    }
    configuration.set_int("record_extra_before", 0);
    configuration.set_int("record_extra_after", 0);
}

}

TEST_F(ScheduledRecordingManagerTest, EveryPartOfTheEnvironmentIsRequired)
{
    const std::vector<std::pair<const char*, std::function<void(ScheduledRecordingEnvironment&)>>> gaps = {
        { "devices", [](ScheduledRecordingEnvironment& e) { e.devices = nullptr; } },
        { "display channel", [](ScheduledRecordingEnvironment& e) { e.display_channel = nullptr; } },
        { "check", [](ScheduledRecordingEnvironment& e) { e.check = nullptr; } },
        { "session bus", [](ScheduledRecordingEnvironment& e) { e.session_bus = nullptr; } },
    };
    for (const auto& gap : gaps)
    {
        SCOPED_TRACE(gap.first);
        ScheduledRecordingEnvironment incomplete = environment();
        gap.second(incomplete);
        EXPECT_THROW(ScheduledRecordingManager(incomplete, channels, configuration), Exception);
    }
    EXPECT_NO_THROW(ScheduledRecordingManager(environment(), channels, configuration));

}

// The guide's times are 64-bit; a recording made from a guide event after
// 2038-01-19 must be kept, stored and read back whole.
TEST_F(ScheduledRecordingManagerTest, TimesPastTheYear2038AreScheduledAndStored)
{
    TimeZone zone;
    configuration.set_int("record_extra_before", 0);
    configuration.set_int("record_extra_after", 0);
    const time_t evening = TimeZone::local(2040, 3, 1, 20, 0);
    EpgEvent event;
    event.channel_id = 1;
    event.start_time = convert_to_utc_time(evening);
    event.duration = 3600;
    event.texts.push_back({ 0, 0, "eng", "Future film", "", "" });
    manager.add_scheduled_recording(event);
    EXPECT_TRUE(manager.is_scheduled(event));
    // A daily recording that crosses the 32-bit end on its next step.
    const time_t last_32_bit_day = TimeZone::local(2038, 1, 18, 21, 0);
    manager.set_scheduled_recording(make_recording("Daily", 2, last_32_bit_day, 10, RECURRING_TYPE_EVERY_DAY, DEVICE_0));

    ScheduledRecordingManager loaded(environment(), channels, configuration);
    loaded.load(connection);
    ASSERT_EQ(2u, loaded.get_scheduled_recordings().size());
    EXPECT_EQ(last_32_bit_day, loaded.get_scheduled_recordings().front().start_time);
    EXPECT_EQ(evening, loaded.get_scheduled_recordings().back().start_time);
    EXPECT_EQ(std::to_string(evening),
              query_value(path, "SELECT start_time FROM scheduled_recording WHERE description = 'Future film'"));
    EXPECT_EQ(TimeZone::local(2038, 1, 19, 21, 0), get_next_start_time(last_32_bit_day, RECURRING_TYPE_EVERY_DAY));
}

// A recording that fails while it runs is not started again; its failure,
// with the cause, outlives the one-time recording and a recurring one's move
// to its next day, lives in a table beside the version-6 ones, and goes only
// when the user dismisses it.
TEST_F(ScheduledRecordingManagerTest, FailedOccurrenceStaysUntilDismissed)
{
    const time_t start = now - 600;
    manager.set_scheduled_recording(make_recording("Film", 3, start, 30, RECURRING_TYPE_ONCE, DEVICE_0));
    manager.set_scheduled_recording(make_recording("Daily", 5, start, 30, RECURRING_TYPE_EVERY_DAY, DEVICE_1));
    ASSERT_EQ(2u, manager.check_scheduled_recordings(now).size());
    const int film = stored(0).scheduled_recording_id;
    const QueryResult version_6_rows = query(path, "SELECT * FROM scheduled_recording ORDER BY 1");

    struct Mark
    {
        unsigned int channel_id;
        const char* device;
        time_t at;
        const char* reason;
        bool kept;
    };
    const Mark marks[] = {
        {3, DEVICE_1, now, "another tuner's news", false},
        {2, DEVICE_0, now, "a channel without a recording", false},
        {3, DEVICE_0, start - 60, "before the start", false},
        {3, DEVICE_0, now, "No space left on device", true},
        {3, DEVICE_0, now, "the same occurrence again", false},
        // No tuner named, and a minute after the end: the news came late.
        {5, "", start + 1800 + 30, "Failed to find frontend", true},
    };
    for (const Mark& mark : marks)
    {
        SCOPED_TRACE(mark.reason);
        EXPECT_EQ(mark.kept, manager.mark_failed(mark.channel_id, mark.device, mark.reason, mark.at));
    }
    EXPECT_TRUE(manager.check_scheduled_recordings(now).empty()) << "a failed occurrence was started again";
    EXPECT_EQ(0, manager.get_scheduled_recording_id(3, now));
    EXPECT_TRUE(manager.is_dirty());
    manager.save(connection);
    EXPECT_EQ(version_6_rows, query(path, "SELECT * FROM scheduled_recording ORDER BY 1"));
    EXPECT_EQ((QueryResult{{"Film", "No space left on device"}, {"Daily", "Failed to find frontend"}}),
              query(path, "SELECT description, reason FROM scheduled_recording_failure ORDER BY channel_id"));

    // The one-time recording ends and goes; the recurring one moves on a day
    // (as the minute's save does once it has ended) and is due again then.
    manager.check_scheduled_recordings(start + 1800 + 60);
    Statement::execute(connection, "UPDATE scheduled_recording SET start_time = start_time + 86400");
    ScheduledRecordingManager loaded(environment(), channels, configuration);
    loaded.set_database_filename(path);
    loaded.load(connection);
    ASSERT_EQ(1u, loaded.get_scheduled_recordings().size());
    const ScheduledRecording daily = loaded.get_scheduled_recordings().front();
    EXPECT_EQ(1u, loaded.check_scheduled_recordings(daily.start_time + 60).size());
    ASSERT_EQ(2u, loaded.get_failures().size());
    EXPECT_EQ(nullptr, loaded.find_failure(daily));
    for (const ScheduledRecordingFailure& failure : loaded.get_failures())
    {
        EXPECT_EQ(start, failure.recording.start_time);
    }

    loaded.dismiss_failure(film, start);
    ASSERT_EQ(1u, loaded.get_failures().size());
    EXPECT_EQ("Daily", loaded.get_failures().front().recording.description);
    EXPECT_EQ((QueryResult{{"Daily"}}), query(path, "SELECT description FROM scheduled_recording_failure"));
}

// Through the event channel: a failed recording's news marks the scheduled
// one, and a save that fails is said as news that stays until read.
TEST_F(ScheduledRecordingManagerTest, FailureNewsIsHeardAndAFailedSaveIsSaid)
{
    EventChannel events;
    manager.connect_events(events);
    std::vector<CoreEvent> errors;
    events.signal_event().connect([&](const CoreEvent& event) {
        if (event.kind == EventKind::ERROR)
        {
            errors.push_back(event);
        }
    });
    manager.set_scheduled_recording(make_recording("Film", 3, now - 60, 30, RECURRING_TYPE_ONCE, DEVICE_0));
    CoreEvent failed = CoreEvent::make(EventKind::RECORDING_FAILED, 3, "Permission denied");
    failed.device = DEVICE_0;
    events.post(failed);
    events.deliver();
    ASSERT_EQ(1u, manager.get_failures().size());
    EXPECT_EQ("Permission denied", manager.get_failures().front().reason);

    Statement::execute(connection, "DROP TABLE scheduled_recording");
    EXPECT_THROW(manager.save(connection), Glib::Exception);
    events.deliver();
    ASSERT_EQ(1u, errors.size());
    EXPECT_TRUE(errors[0].lasting);
    EXPECT_EQ(0u, errors[0].text.find("The scheduled recordings could not be saved: ")) << errors[0].text;
    EXPECT_EQ(1u, manager.get_failures().size()) << "the failure was lost with the save";
}
