#include "core/common.h"
#include "core/configuration.h"
#include "dvb/epg_event.h"
#include "managers/auto_record.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "tests/managers/database_fixture.h"
#include "tests/managers/time_zone_fixture.h"

#include <set>

// The automatic-recording search on a channel manager of its own and a
// scheduled recording manager with one DVB-T tuner.

namespace {

Channel make_channel(unsigned int id, const char* name, unsigned int frequency)
{
    Channel channel;
    channel.channel_id = id;
    channel.name = name;
    channel.service_id = static_cast<int>(id);
    channel.transponder.frontend_type = FE_OFDM;
    channel.transponder.frontend_parameters.frequency = frequency;
    return channel;
}

class AutoRecordTest : public DatabaseFixture
{
protected:
    AutoRecordTest()
    {
        // Eins and Zwei share a multiplex, Drei is on another.
        channels.add_channels({ make_channel(1, "Eins", 578000000), make_channel(2, "Zwei", 578000000),
                                make_channel(3, "Drei", 586000000) });
        manager.set_database_filename(path);
        configuration.set_int("record_extra_before", 0);
        configuration.set_int("record_extra_after", 0);
    }

    ScheduledRecordingEnvironment environment()
    {
        ScheduledRecordingEnvironment environment;
        environment.devices = [] { return std::vector<RecordingDevice>{ { "/dev/dvb/adapter0/frontend0", FE_OFDM, {} } }; };
        environment.display_channel = []() -> const Channel* { return nullptr; };
        environment.check = [](ScheduledRecordingManager&) {};
        environment.session_bus = []() -> DBusGConnection* { return nullptr; };
        return environment;
    }

    // A programme tomorrow at hour:minute local time, on the broadcast scale.
    void add_event(unsigned int channel_id, int event_id, const char* title, int hour, int minute, int minutes)
    {
        EpgEvent event;
        event.channel_id = static_cast<int>(channel_id);
        event.event_id = event_id;
        event.start_time = convert_to_utc_time(tomorrow(hour, minute));
        event.duration = minutes * 60;
        event.texts.push_back({ 0, 0, "deu", title, "", "" });
        channels.get_channel_by_id(channel_id).epg_events.add(event);
    }

    static ScheduleBatchRequest request(size_t limit = AUTO_RECORD_LIMIT)
    {
        ScheduleBatchRequest request;
        request.limit = limit;
        return request;
    }

    time_t tomorrow(int hour, int minute)
    {
        time_t now = time(nullptr) + 86400;
        struct tm local = {};
        localtime_r(&now, &local);
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = 0;
        local.tm_isdst = -1;
        return mktime(&local);
    }

    Glib::ustring at(int hour, int minute) { return get_time_text(tomorrow(hour, minute), "%a %H:%M"); }

    TimeZone zone;
    ChannelManager channels;
    Configuration configuration;
    ScheduledRecordingManager manager{ environment(), channels, configuration };
};

TEST_F(AutoRecordTest, SaysWhatItScheduledAndWhatItSkippedAndWhy)
{
    ASSERT_EQ(0, configuration.get_int("record_extra_after")) << "settings need the session bus";
    add_event(1, 1, "Nachrichten", 20, 0, 15);
    add_event(2, 2, "Spätnachrichten", 22, 0, 15);
    // The tuner is on Eins's multiplex then: Drei cannot have it.
    add_event(3, 3, "Nachrichten", 20, 5, 15);
    add_event(3, 4, "Film", 21, 0, 90);
    // What went out an hour ago is still in the guide: neither scheduled nor skipped.
    EpgEvent past;
    past.channel_id = 3;
    past.event_id = 5;
    past.start_time = convert_to_utc_time(time(nullptr) - 7200);
    past.duration = 3600;
    past.texts.push_back({ 0, 0, "deu", "Nachrichten", "", "" });
    channels.get_channel_by_id(3).epg_events.add(past);
    const std::vector<Glib::ustring> titles = { "nachrichten" };

    const AutoRecordOutcome first = schedule_auto_recordings(titles, channels, manager, request(), connection);
    const std::vector<Glib::ustring> scheduled = { "'Nachrichten' (Eins, " + at(20, 0) + ")",
                                                   "'Spätnachrichten' (Zwei, " + at(22, 0) + ")" };
    EXPECT_EQ(scheduled, first.scheduled);
    const std::vector<Glib::ustring> skipped = { "'Nachrichten' (Drei, " + at(20, 5) +
                                                 "): Not scheduled: the tuner records 'Nachrichten' on Eins at " +
                                                 at(20, 0) };
    EXPECT_EQ(skipped, first.skipped);
    EXPECT_EQ(2u, manager.get_scheduled_recordings().size());
    EXPECT_EQ("Auto record scheduled 2, skipped 1: " + skipped[0], get_auto_record_summary(first));
    EXPECT_EQ("Auto record scheduled 2, skipped 1", get_auto_record_counts(first));
    const std::vector<Glib::ustring> report = { "2 programmes scheduled, 1 skipped:", skipped[0] };
    EXPECT_EQ(report, get_auto_record_report(first));

    // What is scheduled is not tried again; the refusal is.
    const AutoRecordOutcome second = schedule_auto_recordings(titles, channels, manager, request(), connection);
    EXPECT_TRUE(second.scheduled.empty());
    EXPECT_EQ(skipped, second.skipped);
    EXPECT_EQ("", get_auto_record_summary(AutoRecordOutcome()));
    EXPECT_EQ("Auto record scheduled 1 programme", get_auto_record_summary(AutoRecordOutcome{ { "a" }, {} }));
    EXPECT_EQ("Auto record scheduled 3, skipped 2, the first: b: why",
              get_auto_record_summary(AutoRecordOutcome{ { "a", "a", "a" }, { "b: why", "c: why" } }));
    const AutoRecordOutcome many{ { "a" }, { "b: why", "c: why" } };
    // The report lists every skipped one, not the first alone.
    const std::vector<Glib::ustring> all = { "1 programme scheduled, 2 skipped:", "b: why", "c: why" };
    EXPECT_EQ(all, get_auto_record_report(many));
}

}

namespace {

// Many programmes of one title: Eins and Zwei (one multiplex) each have a
// run of half-hour episodes back to back, Drei (another multiplex) the
// first of them at the same times, which the one tuner cannot record too.
class ManyMatchesTest : public AutoRecordTest
{
protected:
    static const int EPISODES = 1500;
    static const int CLASHING = 200;

    ManyMatchesTest()
    {
        const time_t first = convert_to_utc_time(tomorrow(6, 0));
        for (unsigned int channel_id : { 1u, 2u, 3u })
        {
            EpgEvents& guide = channels.get_channel_by_id(channel_id).epg_events;
            EpgEventPackedList events;
            for (int episode = 0; episode < (channel_id == 3 ? CLASHING : EPISODES); episode++)
            {
                EpgEvent event;
                event.channel_id = static_cast<int>(channel_id);
                event.event_id = episode + 1;
                event.start_time = first + episode * 1800;
                event.duration = 1800;
                event.texts.push_back({ 0, 0, "deu", "Die Serie, Folge " + std::to_string(episode), "", "" });
                events.emplace_back(event, guide.get_text_pool());
            }
            guide.add_all(std::move(events));
        }
    }
};

TEST_F(ManyMatchesTest, EachSearchSchedulesAtMostItsLimitWithOneSaveUntilEveryMatchIsScheduledOnce)
{
    const std::vector<Glib::ustring> titles = { "serie", "folge" }; // both find every episode
    const size_t limit = 700;
    size_t scheduled = 0;
    int searches = 0;
    AutoRecordOutcome outcome;
    do
    {
        StatementTrace trace(connection.get_database());
        outcome = schedule_auto_recordings(titles, channels, manager, request(limit), connection);
        searches++;
        EXPECT_LE(outcome.scheduled.size(), limit);
        // One save for the whole batch: a save per recording made it grow
        // with the square of the matches.
        EXPECT_EQ(outcome.scheduled.empty() ? 0 : 1, runs_of(trace, "BEGIN")) << "search " << searches;
        scheduled += outcome.scheduled.size();
    } while (!outcome.scheduled.empty() && searches < 10);

    EXPECT_EQ(static_cast<size_t>(2 * EPISODES), scheduled);
    EXPECT_EQ(6, searches); // 700, 700, 700, 700, 200, then nothing new
    EXPECT_EQ(0u, outcome.left);
    ASSERT_EQ(static_cast<size_t>(CLASHING), outcome.skipped.size());
    EXPECT_EQ("'Die Serie, Folge 0' (Drei, " + at(6, 0) + "): Not scheduled: the tuner records 'Die Serie, Folge 0' on "
              "Eins at " + at(6, 0),
              outcome.skipped.front());
    // Each episode once, exactly its own time, and the file holds the list.
    std::set<std::pair<int, time_t>> recorded;
    for (const ScheduledRecording& recording : manager.get_scheduled_recordings())
    {
        EXPECT_TRUE(recorded.emplace(recording.channel_id, recording.start_time).second);
        EXPECT_EQ(1800, recording.duration);
        EXPECT_NE(3, recording.channel_id);
    }
    EXPECT_EQ(static_cast<size_t>(2 * EPISODES), recorded.size());
    EXPECT_EQ(2 * EPISODES, count("scheduled_recording"));
}

TEST_F(ManyMatchesTest, AQuitEndsTheSearchAtOnceAndKeepsWhatWasScheduled)
{
    int asked = 0;
    ScheduleBatchRequest quitting = request();
    quitting.stopping = [&asked]() { return ++asked > 40; };
    const AutoRecordOutcome outcome = schedule_auto_recordings({ "serie" }, channels, manager, quitting, connection);
    // Asked once per channel while searching, then once per programme.
    EXPECT_EQ(37u, outcome.scheduled.size());
    EXPECT_EQ(static_cast<size_t>(2 * EPISODES + CLASHING - 37), outcome.left);
    EXPECT_EQ(37, count("scheduled_recording"));
}

}
