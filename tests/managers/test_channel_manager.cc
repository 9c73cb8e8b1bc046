#include "data/statement.h"
#include "managers/channel_manager.h"
#include "tests/managers/database_fixture.h"
#include "tests/support/log_capture.h"

#include <chrono>
#include <future>
#include <thread>

namespace {

Channel make_channel(const Glib::ustring& name, fe_type_t type = FE_OFDM, unsigned int frequency = 578000000,
                     int service_id = 1)
{
    Channel channel;
    channel.name = name;
    channel.service_id = service_id;
    channel.transponder.frontend_type = type;
    channel.transponder.frontend_parameters.frequency = frequency;
    return channel;
}

EpgEvent make_event(int channel_id, int event_id, time_t start, int duration, int version = 0)
{
    EpgEvent event;
    event.channel_id = channel_id;
    event.event_id = event_id;
    event.version_number = version;
    event.start_time = start;
    event.duration = duration;
    event.texts.push_back({ 0, 0, "eng", "Title " + std::to_string(event_id), "", "" });
    return event;
}

// What a save gives each event and text, as "event id:row id:text row ids".
std::vector<std::string> guide_ids(ChannelManager& manager)
{
    std::vector<std::string> ids;
    for (Channel& channel : manager.get_channels())
    {
        for (const EpgEvent& event : channel.epg_events.get_list(0, 0x7FFFFFFF))
        {
            std::string line = std::to_string(channel.channel_id) + "/" + std::to_string(event.event_id) + ":" +
                               std::to_string(event.epg_event_id) + (event.save ? " unsaved" : "");
            for (const EpgEventText& text : event.texts)
            {
                line += ":" + std::to_string(text.epg_event_text_id) + "@" + std::to_string(text.epg_event_id);
            }
            ids.push_back(line);
        }
    }
    return ids;
}

std::vector<std::string> names_of(const ChannelList& channels)
{
    std::vector<std::string> names;
    for (const Channel& channel : channels)
    {
        names.push_back(channel.name);
    }
    return names;
}

class ChannelManagerTest : public DatabaseFixture
{
protected:
    void add(const std::vector<Glib::ustring>& names)
    {
        for (const Glib::ustring& name : names)
        {
            manager.add_channel(make_channel(name));
        }
    }

    ChannelManager manager;
};

TEST_F(ChannelManagerTest, FirstSaveNumbersTheChannelsInListOrder)
{
    add({ "Three", "One", "Two" });
    EXPECT_TRUE(manager.is_dirty());
    manager.save(connection);
    EXPECT_FALSE(manager.is_dirty());
    EXPECT_EQ(1u, manager.get_channel_by_index(0).channel_id);
    EXPECT_EQ(3u, manager.get_channel_by_index(2).channel_id);
    EXPECT_EQ((QueryResult{ { "1", "Three", "1" }, { "2", "One", "2" }, { "3", "Two", "3" } }),
              query(path, "SELECT channel_id, name, sort_order FROM channel ORDER BY channel_id"));

    manager.add_channel(make_channel("Four"));
    manager.save(connection);
    EXPECT_EQ(4u, manager.get_channel_by_index(3).channel_id);
}

TEST_F(ChannelManagerTest, SameNameOnTwoMultiplexesKeepsBothWithTheirRecordings)
{
    LogCapture log;
    manager.add_channel(make_channel("News", FE_OFDM, 578000000, 1));
    manager.add_channel(make_channel("News", FE_OFDM, 586000000, 1));
    manager.add_channel(make_channel("News", FE_OFDM, 594000000, 1));
    EXPECT_EQ((std::vector<std::string>{ "News", "News (2)", "News (3)" }), names_of(manager.get_channels()));
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "Channel 'News' added as 'News (2)': another channel has that name"));
    manager.save(connection);
    time_t now = get_utc_time();
    for (Channel& channel : manager.get_channels())
    {
        channel.epg_events.add(make_event(static_cast<int>(channel.channel_id), 1, now, 600));
        Statement::execute(connection, "INSERT INTO scheduled_recording VALUES (NULL, 'r', 0, 0, " +
                                           std::to_string(channel.channel_id) + ", " + std::to_string(now + 600) +
                                           ", 60, '/d')");
    }
    // Edited in place to a taken name: made unique again before writing.
    manager.get_channel_by_index(2).name = "News";
    manager.save(connection);
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "Channel 'News' renamed to 'News (3)': another channel has that name"));
    EXPECT_EQ("3", query_value(path, "SELECT COUNT(*) FROM scheduled_recording"));

    ChannelManager loaded;
    loaded.load(connection);
    ASSERT_EQ(3u, loaded.get_channels().size());
    EXPECT_EQ("News (3)", loaded.get_channel_by_index(2).name);
    for (Channel& channel : loaded.get_channels())
    {
        EXPECT_EQ(1u, channel.epg_events.size()) << channel.name;
    }
}

TEST_F(ChannelManagerTest, FailedSaveLeavesTheFileAndTheListAsTheyWere)
{
    add({ "A", "B" });
    manager.save(connection);
    time_t now = get_utc_time();
    manager.get_channel_by_index(0).epg_events.add(make_event(1, 1, now, 600));
    manager.add_channel(make_channel("New"));
    manager.get_channel_by_index(1).epg_events.add(make_event(2, 2, now, 600));
    manager.get_channel_by_index(1).epg_events.add(make_event(2, 3, now + 600, 600));
    const std::string file_before = dump_database(path);
    const std::vector<std::string> ids_before = guide_ids(manager);
    // A write that fails half-way, after rows of both tables went in.
    Statement::execute(connection, "CREATE TEMP TRIGGER fail BEFORE INSERT ON epg_event_text "
                                   "WHEN new.title = 'Title 3' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_NE(std::string::npos, message_of([&] { manager.save(connection); }).find("disk full"));
    EXPECT_EQ(file_before, dump_database(path));
    EXPECT_EQ(ids_before, guide_ids(manager));
    EXPECT_EQ(0u, manager.get_channel_by_index(2).channel_id);
    EXPECT_TRUE(manager.is_dirty());

    Statement::execute(connection, "DROP TRIGGER fail");
    manager.save(connection);
    EXPECT_EQ((std::vector<std::string>{ "1/1:1:1@1", "2/2:2:2@2", "2/3:3:3@3" }), guide_ids(manager));
    EXPECT_EQ(3u, manager.get_channel_by_index(2).channel_id);
    EXPECT_EQ("3", query_value(path, "SELECT COUNT(*) FROM epg_event_text"));
}

TEST_F(ChannelManagerTest, FileHeldByAnotherWriterFailsTheSaveAfterABoundedWait)
{
    add({ "A" });
    manager.save(connection);
    manager.get_channel_by_index(0).epg_events.add(make_event(1, 1, get_utc_time(), 600));
    manager.add_channel(make_channel("B"));
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    LogCapture log;
    auto start = std::chrono::steady_clock::now();
    std::string message = message_of([&] { manager.save(connection); });
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ("The database is in use by another program and stayed so for 5 seconds; nothing was written, "
              "the changes are kept for the next try: database is locked", message);
    EXPECT_GE(waited, 5.0);
    EXPECT_LT(waited, 30.0);
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "The database is in use by another program, waiting up to 5 seconds"));
    EXPECT_TRUE(manager.is_dirty());
    EXPECT_EQ(0u, manager.get_channel_by_index(1).channel_id);

    // Once the other writer is done, the next minute's save writes it all.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(other);
    manager.save(connection);
    EXPECT_EQ(2u, manager.get_channel_by_index(1).channel_id);
    EXPECT_EQ((QueryResult{ { "1", "Title 1" } }), query(path, "SELECT epg_event_id, title FROM epg_event_text"));
}

TEST_F(ChannelManagerTest, TextsGoWithTheirEventsAndEarlierOrphansAtTheFirstSave)
{
    // Left behind by an earlier program: a text whose event is gone.
    Statement::execute(connection, "INSERT INTO epg_event_text VALUES (NULL, 99, 'eng', 'Orphan', '', '')");
    add({ "A" });
    time_t now = get_utc_time();
    EpgEvents& events = manager.get_channel_by_index(0).epg_events;
    events.add(make_event(1, 1, now, 600, 1));
    events.add(make_event(1, 2, now - 36000 - 1200, 600, 1)); // ends more than 10 hours ago
    manager.save(connection);
    EXPECT_EQ((QueryResult{ { "1", "Title 1" } }), query(path, "SELECT event_id, title FROM epg_event, epg_event_text "
                                                             "USING (epg_event_id)"));
    EXPECT_EQ("1", query_value(path, "SELECT COUNT(*) FROM epg_event_text"));

    // A new version pushes the old row out, and its texts with it.
    EpgEvent newer = make_event(1, 1, now + 60, 600, 2);
    newer.texts[0].title = "Newer";
    events.add(newer);
    manager.save(connection);
    EXPECT_EQ((QueryResult{ { "Newer" } }), query(path, "SELECT title FROM epg_event_text"));
}

TEST_F(ChannelManagerTest, TuningColumnsOfEachDeliverySystemRoundTrip)
{
    Channel s = make_channel("S", FE_QPSK, 11836000, 28106);
    s.transponder.frontend_parameters.inversion = INVERSION_AUTO;
    s.transponder.frontend_parameters.u.qpsk.symbol_rate = 27500000;
    s.transponder.frontend_parameters.u.qpsk.fec_inner = FEC_3_4;
    s.transponder.polarisation = 1;
    s.mrl = "dvb://S";
    Channel c = make_channel("C", FE_QAM, 346000000, 2);
    c.transponder.frontend_parameters.u.qam.symbol_rate = 6900000;
    c.transponder.frontend_parameters.u.qam.fec_inner = FEC_NONE;
    c.transponder.frontend_parameters.u.qam.modulation = QAM_256;
    Channel t = make_channel("T", FE_OFDM, 578000000, 3);
    auto& ofdm = t.transponder.frontend_parameters.u.ofdm;
    ofdm.bandwidth = BANDWIDTH_7_MHZ;
    ofdm.code_rate_HP = FEC_2_3;
    ofdm.code_rate_LP = FEC_1_2;
    ofdm.constellation = QAM_64;
    ofdm.transmission_mode = TRANSMISSION_MODE_8K;
    ofdm.guard_interval = GUARD_INTERVAL_1_8;
    ofdm.hierarchy_information = HIERARCHY_NONE;
    t.transponder.polarisation = 1; // not a DVB-T value: must not be stored
    Channel a = make_channel("A", FE_ATSC, 189000000, 4);
    a.transponder.frontend_parameters.u.vsb.modulation = VSB_8;
    manager.add_channels({ s, c, t, a });
    manager.save(connection);

    EXPECT_EQ((QueryResult{
                  { "0", "11836000", "2", "27500000", "3", "0", "1", "0", "0", "0", "0", "0", "0" },
                  { "1", "346000000", "0", "6900000", "0", "5", "0", "0", "0", "0", "0", "0", "0" },
                  // union members of other systems share memory with these: all stored as 0
                  { "2", "578000000", "0", "0", "0", "0", "0", "1", "2", "1", "3", "1", "2" },
                  { "3", "189000000", "0", "0", "0", "7", "0", "0", "0", "0", "0", "0", "0" },
              }),
              query(path, "SELECT type, frequency, inversion, symbol_rate, fec_inner, modulation, polarisation, "
                          "bandwidth, code_rate_hp, code_rate_lp, constellation, transmission_mode, guard_interval "
                          "FROM channel ORDER BY sort_order"));

    ChannelManager loaded;
    loaded.load(connection);
    ChannelList& channels = loaded.get_channels();
    ASSERT_EQ(4u, channels.size());
    t.transponder.polarisation = 0;
    const Channel* originals[] = { &s, &c, &t, &a };
    for (size_t i = 0; i < 4; i++)
    {
        const Channel& original = *originals[i];
        EXPECT_EQ(original.name, channels[i].name);
        EXPECT_EQ(original.mrl, channels[i].mrl);
        EXPECT_EQ(original.service_id, channels[i].service_id);
        EXPECT_EQ(static_cast<int>(i + 1), channels[i].sort_order);
        EXPECT_EQ(original.transponder.frontend_type, channels[i].transponder.frontend_type);
        EXPECT_EQ(original.transponder.polarisation, channels[i].transponder.polarisation);
        EXPECT_EQ(0, memcmp(&original.transponder.frontend_parameters, &channels[i].transponder.frontend_parameters,
                            sizeof(dvb_frontend_parameters)))
            << original.name;
    }
}

// Only a stored row can carry an unknown type or a tuning number beyond
// its kernel enumeration: the enumerations cannot hold them.
TEST_F(ChannelManagerTest, StoredValuesNoTunerKnowsAreRefused)
{
    struct Case
    {
        const char* columns;
        const char* values;
        const char* message;
    };
    const Case cases[] = {
        { "type", "9", "Unknown frontend type" },
        { "type, fec_inner", "0, 99", "Invalid FEC of channel 'Stored': 99 is out of range" },
        { "type, modulation", "1, -1", "Invalid modulation of channel 'Stored': -1 is out of range" },
        { "type, guard_interval", "2, 77", "Invalid guard interval of channel 'Stored': 77 is out of range" },
        { "type, polarisation", "0, 2", "Invalid polarisation of channel 'Stored': 2 is out of range" },
        { "type, frequency", "3, -57028615", "Invalid frequency of channel 'Stored': -57028615 is out of range" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.columns);
        Statement::execute(connection, "DELETE FROM channel");
        Statement::execute(connection, std::string("INSERT INTO channel (name, sort_order, ") + c.columns +
                                           ") VALUES ('Stored', 1, " + c.values + ")");
        ChannelManager loaded;
        loaded.load(connection);
        EXPECT_TRUE(loaded.get_channels().empty());
        EXPECT_EQ(std::string("Channel 'Stored' is kept unchanged, not loaded: ") + c.message,
                  loaded.describe_unread_channels().raw());
    }
}

TEST_F(ChannelManagerTest, UnreadableRowIsKeptWithItsRecordingsWhileTheOthersLoadAndSave)
{
    const char* names[] = { "One", "Two", "Three", "Four" };
    // Each row in turn is the damaged one: before, between and after the others.
    for (int bad = 0; bad < 4; bad++)
    {
        SCOPED_TRACE(bad);
        for (const char* table : { "channel", "scheduled_recording", "epg_event" })
        {
            Statement::execute(connection, std::string("DELETE FROM ") + table);
        }
        for (int i = 0; i < 4; i++)
        {
            const std::string id = std::to_string(i + 1);
            Statement::execute(connection, "INSERT INTO channel (channel_id, name, type, sort_order, frequency, "
                                           "bandwidth) VALUES (" + id + ", '" + names[i] + "', 2, " + id + ", "
                                           "578000000, " + (i == bad ? "77" : "0") + ")");
            Statement::execute(connection, "INSERT INTO scheduled_recording VALUES (NULL, 'rec " + id + "', 1, 0, " +
                                               id + ", 0, 60, '/d')");
        }
        ChannelManager loaded;
        loaded.load(connection);
        EXPECT_EQ(3u, loaded.get_channels().size());
        ASSERT_EQ(1u, loaded.get_unread_channels().size());
        EXPECT_EQ(bad + 1, loaded.get_unread_channels()[0].channel_id);
        EXPECT_EQ(std::string("Channel '") + names[bad] + "' is kept unchanged, not loaded: "
                      "Invalid bandwidth of channel '" + names[bad] + "': 77 is out of range",
                  loaded.describe_unread_channels().raw());
        const QueryResult stored_row = query(path, "SELECT * FROM channel WHERE channel_id = " + std::to_string(bad + 1));

        // A new channel of the unread one's name must not push its row out.
        loaded.add_channel(make_channel(names[bad]));
        loaded.save(connection);
        const ChannelList edited = loaded.get_channels();
        loaded.set_channels(edited, connection);
        EXPECT_EQ(5, count("channel"));
        EXPECT_EQ(stored_row, query(path, "SELECT * FROM channel WHERE channel_id = " + std::to_string(bad + 1)));
        EXPECT_EQ(4, count("scheduled_recording"));
        EXPECT_EQ(1, count("channel", std::string("name = '") + names[bad] + " (2)'"));
    }
}

TEST_F(ChannelManagerTest, SeveralUnreadRowsAreNamedTogether)
{
    Statement::execute(connection, "INSERT INTO channel (name, type, sort_order) VALUES ('A', 9, 1), ('B', 8, 2)");
    ChannelManager loaded;
    loaded.load(connection);
    EXPECT_EQ("2 channels are kept unchanged, not loaded: 'A', 'B'",
              loaded.describe_unread_channels().raw());
    EXPECT_EQ("", ChannelManager().describe_unread_channels().raw());
}

TEST_F(ChannelManagerTest, LoadThatFailsLeavesTheFileAlone)
{
    add({ "One", "Two" });
    manager.save(connection);
    Statement::execute(connection, "DROP TABLE epg_event");
    ChannelManager loaded;
    EXPECT_NE("(nothing thrown)", message_of([&] { loaded.load(connection); }));
    EXPECT_EQ("The channels are not saved: they could not all be loaded, and a save would delete the ones not loaded",
              message_of([&] { loaded.save(connection); }));
    EXPECT_EQ(2, count("channel"));
}

TEST_F(ChannelManagerTest, RemovedChannelTakesItsRecordingsEventsAndTextsAlong)
{
    add({ "Keep", "Drop" });
    manager.save(connection);
    time_t now = get_utc_time();
    for (int i = 0; i < 2; i++)
    {
        Channel& channel = manager.get_channel_by_index(i);
        channel.epg_events.add(make_event(channel.channel_id, 1, now, 600));
        channel.epg_events.add(make_event(channel.channel_id, 2, now + 600, 600));
    }
    manager.save(connection);
    Statement::execute(connection, "INSERT INTO scheduled_recording VALUES (NULL, 'a', 0, 0, 1, 0, 60, '/d')");
    Statement::execute(connection, "INSERT INTO scheduled_recording VALUES (NULL, 'b', 0, 0, 2, 0, 60, '/d')");
    ASSERT_EQ(4, count("epg_event_text"));

    ChannelList kept = { manager.get_channel_by_index(0) };
    manager.set_channels(kept, connection);
    EXPECT_EQ((QueryResult{ { "1", "Keep" } }), query(path, "SELECT channel_id, name FROM channel"));
    EXPECT_EQ((QueryResult{ { "a" } }), query(path, "SELECT description FROM scheduled_recording"));
    EXPECT_EQ((QueryResult{ { "1" }, { "2" } }), query(path, "SELECT epg_event_id FROM epg_event ORDER BY 1"));
    EXPECT_EQ((QueryResult{ { "1" }, { "2" } }), query(path, "SELECT epg_event_id FROM epg_event_text ORDER BY 1"));
}

TEST_F(ChannelManagerTest, GuideRowsWithoutChannelAreSearchedForOnlyWhenSomeCanExist)
{
    const std::string search = "DELETE FROM epg_event WHERE CHANNEL_ID NOT IN";
    add({ "A", "B" });
    time_t now = get_utc_time();
    // Whether the save searched (its trigger runs show as more runs).
    auto save_searches = [&] {
        StatementTrace trace(connection.get_database());
        manager.save(connection);
        return runs_of(trace, search) > 0;
    };
    EXPECT_TRUE(save_searches()) << "the first save of a program";
    manager.get_channel_by_index(0).epg_events.add(make_event(1, 1, now, 600));
    EXPECT_FALSE(save_searches()) << "only listed channels' events written";
    EXPECT_FALSE(save_searches()) << "nothing changed";

    // A new channel's event filed before the channel had its id.
    manager.add_channel(make_channel("C"));
    manager.get_channel_by_index(2).epg_events.add(make_event(0, 5, now, 600));
    EXPECT_FALSE(save_searches());
    EXPECT_EQ(1, count("epg_event", "channel_id = 0"));
    EXPECT_TRUE(save_searches()) << "after an event of no stored channel";
    EXPECT_EQ(0, count("epg_event", "channel_id = 0"));
    EXPECT_FALSE(save_searches());

    // A stored channel left out of the list, by removal or by another
    // channel taking its name.
    manager.get_channel_by_index(1).epg_events.add(make_event(2, 7, now, 600));
    manager.save(connection);
    ChannelList renamed = { manager.get_channel_by_index(0), manager.get_channel_by_index(2) };
    renamed[1].name = "B";
    manager.clear();
    manager.add_channels(renamed);
    EXPECT_TRUE(save_searches());
    EXPECT_EQ((QueryResult{ { "1", "A" }, { "3", "B" } }), query(path, "SELECT channel_id, name FROM channel ORDER BY 1"));
    EXPECT_EQ(0, count("epg_event", "channel_id = 2"));
    EXPECT_FALSE(save_searches());
}

TEST_F(ChannelManagerTest, ReorderingRewritesSortOrder)
{
    add({ "A", "B", "C" });
    manager.save(connection);
    ChannelList reordered = { manager.get_channel_by_index(2), manager.get_channel_by_index(0),
                              manager.get_channel_by_index(1) };
    manager.set_channels(reordered, connection);
    EXPECT_EQ((QueryResult{ { "3", "1" }, { "1", "2" }, { "2", "3" } }),
              query(path, "SELECT channel_id, sort_order FROM channel ORDER BY sort_order"));
    ChannelManager loaded;
    loaded.load(connection);
    EXPECT_EQ((std::vector<std::string>{ "C", "A", "B" }), names_of(loaded.get_channels()));
}

TEST_F(ChannelManagerTest, LoadAppendsAndCarriesTheGuide)
{
    add({ "A" });
    time_t now = get_utc_time();
    manager.save(connection);
    manager.get_channel_by_index(0).epg_events.add(make_event(1, 5, now, 600));
    EXPECT_TRUE(manager.is_dirty());
    manager.save(connection);
    EXPECT_FALSE(manager.is_dirty());

    ChannelManager loaded;
    loaded.add_channel(make_channel("Unsaved"));
    loaded.load(connection);
    ASSERT_EQ((std::vector<std::string>{ "Unsaved", "A" }), names_of(loaded.get_channels()));
    EpgEvent current;
    ASSERT_TRUE(loaded.get_channel_by_index(1).epg_events.get_current(current, now + 1));
    EXPECT_EQ(5, current.event_id);
    EXPECT_EQ("A - Title 5", loaded.get_channel_by_index(1).get_text());
}

TEST_F(ChannelManagerTest, SaveDeletesEventsEndedMoreThanTenHoursAgo)
{
    add({ "A" });
    time_t now = get_utc_time();
    EpgEvents& events = manager.get_channel_by_index(0).epg_events;
    events.add(make_event(1, 1, now - 36000 - 700, 600)); // ended 10 h 100 s ago
    events.add(make_event(1, 2, now - 36000 - 500, 600)); // ended 10 h less 100 s ago
    manager.save(connection);
    EXPECT_EQ((QueryResult{ { "2" } }), query(path, "SELECT event_id FROM epg_event"));
    EXPECT_EQ((QueryResult{ { "Title 2" } }), query(path, "SELECT title FROM epg_event_text"));

    manager.prune_epg_events();
    EXPECT_EQ(1u, events.size());
}

TEST_F(ChannelManagerTest, FindersAndTheirErrors)
{
    manager.add_channel(make_channel("T1", FE_OFDM, 578000000, 1));
    manager.add_channel(make_channel("T2", FE_OFDM, 578000000, 2));
    manager.add_channel(make_channel("T3", FE_OFDM, 586000000, 1));
    manager.save(connection);

    EXPECT_EQ("T2", manager.get_channel_by_id(2).name);
    auto name_at = [&](unsigned int frequency, int service_id) {
        std::string name = "none";
        const bool found = manager.with_channel(frequency, service_id, [&](Channel& channel) { name = channel.name; });
        EXPECT_EQ(name != "none", found);
        return name;
    };
    EXPECT_EQ("T3", name_at(586000000u, 1));
    EXPECT_EQ("T2", name_at(578000000u, 2));
    EXPECT_EQ("none", name_at(586000000u, 2));
    EXPECT_EQ(nullptr, manager.find_channel(4u));
    EXPECT_EQ(&manager.get_channels()[2], &manager.get_channel_by_index(2));
    EXPECT_EQ("Invalid channel index", message_of([&] { manager.get_channel_by_index(3); }));
    EXPECT_EQ("Channel '4' not found", message_of([&] { manager.get_channel_by_id(4); }));

    Channel duplicate = make_channel("Other");
    duplicate.channel_id = 2;
    EXPECT_EQ("Failed to add channel: channel id already exists",
              message_of([&] { manager.add_channel(duplicate); }));
    manager.add_channel(make_channel("New 1"));
    manager.add_channel(make_channel("New 2"));
    EXPECT_EQ(5u, manager.get_channels().size());
    manager.clear();
    EXPECT_TRUE(manager.get_channels().empty());
}

TEST_F(ChannelManagerTest, TenThousandChannelsAtMost)
{
    Channel channel = make_channel("Same");
    for (unsigned int i = 0; i < ChannelManager::MAX_CHANNELS; i++)
    {
        manager.add_channel(channel);
    }
    EXPECT_EQ(10000u, manager.get_channels().size());
    EXPECT_EQ("Failed to add channel: You cannot have more than 10000 channels",
              message_of([&] { manager.add_channel(channel); }));
    EXPECT_EQ(10000u, manager.get_channels().size());
}

TEST_F(ChannelManagerTest, SetChannelsFailingHalfWayKeepsWhatWasAdded)
{
    add({ "Old" });
    manager.save(connection);
    Channel a = make_channel("A");
    a.channel_id = 7;
    ChannelList list = { a, a };
    EXPECT_EQ("Failed to add channel: channel id already exists",
              message_of([&] { manager.set_channels(list, connection); }));
    EXPECT_EQ((std::vector<std::string>{ "A" }), names_of(manager.get_channels()));
    EXPECT_EQ((QueryResult{ { "Old" } }), query(path, "SELECT name FROM channel"));
}

}

namespace {

// Channels named "C0".."Cn" saved with two stored events each (event ids
// 10 and 11 of every channel).
void store_channels_with_guides(Connection& connection, int count, time_t now)
{
    ChannelManager stored;
    for (int i = 0; i < count; i++)
    {
        stored.add_channel(make_channel("C" + std::to_string(i), FE_OFDM, 578000000, i + 1));
    }
    stored.save(connection);
    for (Channel& channel : stored.get_channels())
    {
        channel.epg_events.add(make_event(channel.channel_id, 10, now, 600));
        channel.epg_events.add(make_event(channel.channel_id, 11, now + 600, 600));
    }
    stored.save(connection);
}

// "C0:10,11" for every channel, in list order.
std::vector<std::string> guides_of(ChannelManager& manager)
{
    std::vector<std::string> guides;
    for (Channel& channel : manager.get_channels())
    {
        std::string line = channel.name + ":";
        for (const EpgEvent& event : channel.epg_events.get_list(0, 0x7FFFFFFF))
        {
            line += (line.back() == ':' ? "" : ",") + std::to_string(event.event_id);
        }
        guides.push_back(line);
    }
    return guides;
}

bool wait_for(const std::function<bool()>& ready)
{
    for (int i = 0; i < 1000 && !ready(); i++)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ready();
}

}

// The window comes with the channels alone; the guide follows on a thread
// of its own while the list is in use, saved, even replaced.
TEST_F(ChannelManagerTest, GuidesLoadedAfterTheChannelsArriveWhateverHappensMeanwhile)
{
    const time_t now = get_utc_time();
    // More than one batch of guides.
    const int CHANNELS = 150;
    store_channels_with_guides(connection, CHANNELS, now);
    ChannelManager whole;
    whole.load(connection);
    const std::vector<std::string> expected = guides_of(whole);
    ASSERT_EQ("C0:10,11", expected.front());

    struct Case
    {
        const char* name;
        // Done after the first batch of guides, with the connection.
        std::function<void(ChannelManager&, Connection&)> meanwhile;
    };
    const Case cases[] = {
        {"nothing", [](ChannelManager&, Connection&) {}},
        {"a save", [](ChannelManager& manager, Connection& connection) { manager.save(connection); }},
        {"the list replaced in reverse, as the channels dialog does",
         [](ChannelManager& manager, Connection& connection) {
             ChannelList reversed(manager.get_channels().rbegin(), manager.get_channels().rend());
             manager.set_channels(reversed, connection);
         }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ChannelManager manager;
        manager.load_channels(connection);
        ASSERT_EQ(static_cast<size_t>(CHANNELS), manager.get_channels().size());
        EXPECT_EQ(0u, manager.get_channel_by_index(0).epg_events.size());
        EXPECT_FALSE(manager.are_guides_loaded());
        int batches = 0;
        manager.load_guides(connection, [] { return false; }, [&] {
            if (batches++ == 0)
            {
                test.meanwhile(manager, connection);
            }
        });
        EXPECT_GT(batches, 1);
        EXPECT_TRUE(manager.are_guides_loaded());
        std::vector<std::string> loaded = guides_of(manager);
        std::sort(loaded.begin(), loaded.end());
        std::vector<std::string> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, loaded);
        EXPECT_EQ(std::to_string(2 * CHANNELS), query_value(path, "SELECT COUNT(*) FROM epg_event"));
    }
}

// A guide not yet in memory holds only what arrived from the air since the
// start: saved as it is, it would stand for the whole stored guide.
TEST_F(ChannelManagerTest, AGuideNotYetLoadedIsNotSavedAndLosesNothingWhenTheLoadStops)
{
    const time_t now = get_utc_time();
    store_channels_with_guides(connection, 100, now);
    ChannelManager manager;
    manager.load_channels(connection);
    // Arrived from the air before the channel's guide was read.
    Channel& last = manager.get_channel_by_index(99);
    last.epg_events.add(make_event(last.channel_id, 12, now + 1200, 600));
    // The program ends after the first batch.
    manager.load_guides(connection, [&] { return manager.get_channel_by_index(0).epg_events.size() > 0; }, [] {});
    EXPECT_FALSE(manager.are_guides_loaded());
    EXPECT_EQ(1u, last.epg_events.size());
    manager.save(connection);
    EXPECT_TRUE(manager.is_dirty());
    EXPECT_EQ("200", query_value(path, "SELECT COUNT(*) FROM epg_event"));
    EXPECT_EQ("200", query_value(path, "SELECT COUNT(*) FROM epg_event_text"));

    // Once it is read, the new event joins the stored ones.
    manager.load_guides(connection, [] { return false; }, [] {});
    EXPECT_EQ("C99:10,11,12", guides_of(manager).back());
    manager.save(connection);
    EXPECT_FALSE(manager.is_dirty());
    EXPECT_EQ("3", query_value(path, "SELECT COUNT(*) FROM epg_event WHERE channel_id = " +
                                         std::to_string(last.channel_id)));
    EXPECT_EQ("201", query_value(path, "SELECT COUNT(*) FROM epg_event_text"));
}

// A save writes a copy and locks neither the list nor a guide meanwhile, as
// it does on the core's worker: here it waits for the database while the
// test holds it. What arrives meanwhile (a new event, a newer version of a
// written one) is neither lost nor taken for saved; the next save writes it.
TEST_F(ChannelManagerTest, WhatArrivesWhileTheCopyIsWrittenStaysToBeSaved)
{
    add({ "A", "B" });
    manager.save(connection);
    const time_t now = get_utc_time();
    manager.get_channel_by_index(0).epg_events.add(make_event(1, 1, now, 600, 1));
    manager.get_channel_by_index(1).epg_events.add(make_event(2, 2, now, 600, 1));
    LogCapture log;
    std::future<void> save;
    {
        std::lock_guard<std::recursive_mutex> database(connection.get_lock());
        save = std::async(std::launch::async, [this] { manager.save(connection); });
        ASSERT_TRUE(wait_for([&] { return log.count_containing("Writing 2 channels") == 1; }));
        // Neither the guides nor the list wait for the save.
        manager.get_channel_by_index(0).epg_events.add(make_event(1, 3, now + 600, 600, 1));
        EpgEvent newer = make_event(2, 2, now, 600, 2);
        newer.texts[0].title = "Newer";
        manager.get_channel_by_index(1).epg_events.add(newer);
        EXPECT_EQ(2u, manager.get_channel_by_id(1).epg_events.get_list(0, 0x7FFFFFFF).size());
        EXPECT_EQ(std::future_status::timeout, save.wait_for(std::chrono::milliseconds(100)));
    }
    save.get();
    EXPECT_EQ((std::vector<std::string>{ "1/1:1:1@1", "1/3:0 unsaved:0@0", "2/2:0 unsaved:0@0" }), guide_ids(manager));
    EXPECT_TRUE(manager.is_dirty());
    EXPECT_EQ((QueryResult{ { "1", "Title 1" }, { "2", "Title 2" } }),
              query(path, "SELECT event_id, title FROM epg_event JOIN epg_event_text USING (epg_event_id) "
                          "ORDER BY event_id"));

    manager.save(connection);
    EXPECT_FALSE(manager.is_dirty());
    EXPECT_EQ((QueryResult{ { "1", "Title 1" }, { "2", "Newer" }, { "3", "Title 3" } }),
              query(path, "SELECT event_id, title FROM epg_event JOIN epg_event_text USING (epg_event_id) "
                          "ORDER BY event_id"));
    ChannelManager reloaded;
    reloaded.load(connection);
    EXPECT_EQ(guide_ids(manager), guide_ids(reloaded));
}

// The guides of one manager's channels hold their texts in one pool, the
// added and the loaded alike; another manager (another core's) has its own.
TEST_F(ChannelManagerTest, GuidesOfOneManagerShareTheirTextsWithNoOtherManager)
{
    const time_t now = get_utc_time();
    add({"One", "Two"});
    manager.save(connection);
    for (Channel& channel : manager.get_channels())
    {
        channel.epg_events.add(make_event(static_cast<int>(channel.channel_id), 1, now, 600));
    }
    EXPECT_EQ(1u, manager.get_text_pool().size());
    manager.save(connection);

    ChannelManager other;
    other.load(connection);
    ASSERT_EQ(2u, other.get_channels().size());
    for (Channel& channel : other.get_channels())
    {
        EXPECT_EQ(1u, channel.epg_events.size());
    }
    EXPECT_EQ(1u, other.get_text_pool().size());
    EXPECT_EQ(1u, manager.get_text_pool().size());
    other.get_channels().front().epg_events.add(make_event(1, 2, now + 600, 600));
    EXPECT_EQ(2u, other.get_text_pool().size());
    EXPECT_EQ(1u, manager.get_text_pool().size());
}
