/*
 * Checks that tuning values of first and second generation delivery systems survive a save and a
 * load through ChannelManager, with the values the channel table has no room for kept in the side
 * table channel_delivery_system. Channels are flattened to text lines by describe(), so one
 * comparison covers name, service id, system and tuning. The tests store rows through a manager or
 * by plain SQL on the fixture's connection, then read them back with a fresh manager. A side row
 * counts only while it fits its channel row; otherwise the channel is read as the first generation
 * of its family.
 */
#include "data/database_schema.h"
#include "data/statement.h"
#include "data/table_adapter.h"
#include "dvb/delivery_system.h"
#include "managers/channel_manager.h"
#include "managers/channel_row.h"
#include "tests/managers/database_fixture.h"
#include "tests/managers/scan_fixtures.h"

namespace {

// Inversion is set to auto, the kernel's value 2, which is the number after the frequency in the
// expected lines below. Frequencies follow the kernel's units: hertz for terrestrial and cable,
// kilohertz for satellite.
Channel make_channel(const Glib::ustring& name, fe_delivery_system_t system, unsigned int frequency, int service_id)
{
    Channel channel;
    channel.name = name;
    channel.service_id = service_id;
    channel.transponder.set_delivery_system(system);
    channel.transponder.frontend_parameters.frequency = frequency;
    channel.transponder.frontend_parameters.inversion = INVERSION_AUTO;
    return channel;
}

// Writes into the channel's own parameter union, so it must not be mixed with the satellite, cable
// or ATSC members of the same channel: they share its memory.
void set_terrestrial(Channel& channel, fe_bandwidth_t bandwidth, fe_modulation_t constellation,
                     fe_transmit_mode_t mode, fe_guard_interval_t guard)
{
    dvb_ofdm_parameters& ofdm = channel.transponder.frontend_parameters.u.ofdm;
    ofdm.bandwidth = bandwidth;
    ofdm.code_rate_HP = FEC_2_3;
    ofdm.code_rate_LP = FEC_AUTO;
    ofdm.constellation = constellation;
    ofdm.transmission_mode = mode;
    ofdm.guard_interval = guard;
    ofdm.hierarchy_information = HIERARCHY_NONE;
}

// The polarisation goes to the transponder itself because the kernel's QPSK parameters have no
// field for it.
void set_satellite(Channel& channel, int polarisation, fe_code_rate_t fec)
{
    channel.transponder.frontend_parameters.u.qpsk.symbol_rate = 27500000;
    channel.transponder.frontend_parameters.u.qpsk.fec_inner = fec;
    channel.transponder.polarisation = polarisation;
}

// One channel of every system Quiva tunes, two PLPs on one frequency.
ChannelList make_channels()
{
    Channel t = make_channel("T", SYS_DVBT, 578000000, 1);
    set_terrestrial(t, BANDWIDTH_8_MHZ, QAM_64, TRANSMISSION_MODE_8K, GUARD_INTERVAL_1_4);
    Channel t2 = make_channel("T2 PLP 1", SYS_DVBT2, 690000000, 2);
    set_terrestrial(t2, BANDWIDTH_1_712_MHZ, QAM_256, TRANSMISSION_MODE_32K, GUARD_INTERVAL_19_256);
    t2.transponder.stream_id = 1;
    // A copy, so the two PLPs differ in name and stream id alone: same frequency, same service id
    // 2. Nothing but the stream id tells their tuning apart.
    Channel t2_first = t2;
    t2_first.name = "T2 PLP 0";
    t2_first.transponder.stream_id = 0;
    Channel s = make_channel("S", SYS_DVBS, 11836000, 4);
    set_satellite(s, 1, FEC_3_4);
    Channel s2 = make_channel("S2", SYS_DVBS2, 11494000, 5);
    set_satellite(s2, 0, FEC_2_3);
    s2.transponder.satellite_modulation = PSK_8;
    s2.transponder.rolloff = ROLLOFF_20;
    s2.transponder.pilot = PILOT_ON;
    s2.transponder.stream_id = 4;
    // Not the default code, so describe() adds "gold 131070" at the end of the line and a lost
    // value shows.
    s2.transponder.scrambling_sequence_index = 131070;
    Channel c = make_channel("C", SYS_DVBC_ANNEX_A, 346000000, 6);
    c.transponder.frontend_parameters.u.qam.symbol_rate = 6900000;
    c.transponder.frontend_parameters.u.qam.modulation = QAM_256;
    Channel a = make_channel("A", SYS_ATSC, 189000000, 7);
    a.transponder.frontend_parameters.u.vsb.modulation = VSB_8;
    // Same system as the channel before it but with cable modulation, so the modulation has to be
    // stored as well as the system.
    Channel b = make_channel("B", SYS_ATSC, 57000000, 8);
    b.transponder.frontend_parameters.u.vsb.modulation = QAM_256;
    // The order is part of the contract: tests pick channels by index, 1 for "T2 PLP 1", 2 for "T2
    // PLP 0" and 4 for "S2".
    return {t, t2, t2_first, s, s2, c, a, b};
}

// Channel id, sort order and MRL are left out, so lines of a channel before its first save equal
// those after a load.
std::vector<std::string> describe(const ChannelList& channels)
{
    std::vector<std::string> lines;
    for (const Channel& channel : channels)
    {
        // The leading :: reaches the global describe() for a transponder; ordinary lookup of the
        // plain name would stop at this function, which takes a list.
        lines.push_back(channel.name.raw() + " " + std::to_string(channel.service_id) + " " +
                        get_delivery_system_text(channel.transponder.get_delivery_system()) + " | " +
                        ::describe(channel.transponder));
    }
    return lines;
}

// The channel table read as a program before the side table reads it.
std::vector<std::string> read_as_version_6(Connection& connection)
{
    // Goes to the channel table directly and not through ChannelManager, so no side row can
    // influence the result.
    TableAdapter adapter(connection, connection.get_schema().get_table("channel"));
    ChannelList channels;
    // Sorted like the manager's list, so index i here is the channel at index i of
    // make_channels().
    for (Row& row : adapter.select_rows("", "sort_order").rows)
    {
        channels.push_back(read_channel_row(row));
    }
    return describe(channels);
}

class ChannelDeliverySystemsTest : public DatabaseFixture
{
protected:
    // A new manager for each call: the lines come from the file and not from what an earlier
    // manager still holds.
    std::vector<std::string> load()
    {
        ChannelManager loaded;
        loaded.load(connection);
        return describe(loaded.get_channels());
    }

    // SQLite lists its tables in sqlite_master, so this finds the table even when it has no rows.
    bool has_side_table()
    {
        return count("sqlite_master", "type = 'table' AND name = 'channel_delivery_system'") == 1;
    }
};

TEST_F(ChannelDeliverySystemsTest, EverySystemSurvivesSaveAndLoad)
{
    const ChannelList channels = make_channels();
    ChannelManager manager;
    manager.add_channels(channels);
    manager.save(connection);
    EXPECT_EQ(describe(channels), load());
    // Saved again from what was loaded: the same.
    ChannelManager reloaded;
    // This manager knows the channels from the file alone, so a value lost or shifted in reading
    // would be written back and show in the next comparison.
    reloaded.load(connection);
    reloaded.save(connection);
    EXPECT_EQ(describe(channels), load());
    // The second generations' families and what the five tables hold.
    EXPECT_EQ((QueryResult{{"T2 PLP 1", "2", "690000000", "6", "6", "7", "5"},
                           {"T2 PLP 0", "2", "690000000", "6", "6", "7", "5"},
                           {"S2", "0", "11494000", "0", "0", "0", "0"}}),
              query(path, "SELECT name, type, frequency, bandwidth, transmission_mode, guard_interval, "
                          "constellation FROM channel WHERE name LIKE '%2%' ORDER BY sort_order"));
    // The name filter above finds the three second generation channels, and the side table has
    // rows for just these. The kernel numbers DVB-T2 as 16 and DVB-S2 as 6. In the channel table
    // they carry their family's type, 2 for terrestrial and 0 for satellite.
    EXPECT_EQ((QueryResult{{"690000000", "16", "1", "0"}, {"690000000", "16", "0", "0"},
                           {"11494000", "6", "4", "131070"}}),
              query(path, "SELECT frequency, delivery_system, stream_id, scrambling_sequence_index "
                          "FROM channel_delivery_system ORDER BY channel_id"));
}

// A program that knows only the five tables reads every row: the first
// generation as it was, the second as its family with every parameter the
// columns hold. Its own changes to a channel make the side row stale.
TEST_F(ChannelDeliverySystemsTest, AnOlderProgramKeepsWorkingOnTheRows)
{
    const ChannelList channels = make_channels();
    ChannelManager manager;
    manager.add_channels(channels);
    manager.save(connection);
    const std::vector<std::string> as_version_6 = read_as_version_6(connection);
    const std::vector<std::string> now = describe(channels);
    ASSERT_EQ(now.size(), as_version_6.size());
    EXPECT_EQ(now[0], as_version_6[0]);
    // After the frequency: inversion 2 (auto), bandwidth 6 (1.712 MHz), code rates 2 (2/3) and 9
    // (auto), constellation 5 (256-QAM), mode 6 (32K), guard interval 7 (19/256), hierarchy 0. The
    // stream id is missing.
    EXPECT_EQ("T2 PLP 1 2 DVB-T | T 690000000 2 6 2 9 5 6 7 0", as_version_6[1]);
    EXPECT_EQ("S2 5 DVB-S | S 11494000 2 0 27500000 2", as_version_6[4]);
    // S, C, A and B. Index 2 is the second PLP, which loses its system like index 1 does.
    for (size_t i : {3, 5, 6, 7})
    {
        EXPECT_EQ(now[i], as_version_6[i]);
    }

    // The older program renames one channel and retunes the other PLP.
    Statement::execute(connection, "UPDATE channel SET name = 'T renamed' WHERE name = 'T'");
    // The side row still says 690000000 while the channel row now says 698000000; this mismatch is
    // what marks it as stale.
    Statement::execute(connection, "UPDATE channel SET frequency = 698000000 WHERE name = 'T2 PLP 0'");
    std::vector<std::string> expected = now;
    // Replaces the leading "T" of the line, which is the old name. The rest stays, since a rename
    // leaves the tuning alone.
    expected[0].replace(0, 1, "T renamed");
    // Falls back to DVB-T at the new frequency. The untouched PLP 1 keeps its side row and stays
    // DVB-T2 in the expected lines.
    expected[2] = "T2 PLP 0 2 DVB-T | T 698000000 2 6 2 9 5 6 7 0";
    EXPECT_EQ(expected, load());
}

TEST_F(ChannelDeliverySystemsTest, AVersion6FileReadsAsBeforeAndGetsTheTableOnlyWhenNeeded)
{
    // Type 2 is terrestrial, inversion 2 auto and transmission mode 1 is 8K. Columns not named
    // here take their defaults, which the expected line shows as 0.
    Statement::execute(connection, "INSERT INTO channel (name, type, sort_order, service_id, frequency, inversion, "
                                   "bandwidth, transmission_mode) VALUES ('Old', 2, 1, 9, 506000000, 2, 0, 1)");
    EXPECT_EQ((std::vector<std::string>{"Old 9 DVB-T | T 506000000 2 0 0 0 0 1 0 0"}), load());
    ChannelManager manager;
    manager.load(connection);
    manager.save(connection);
    // Saving a DVB-T channel must not create the table; the DVB-T2 channel added next is what
    // makes it necessary.
    EXPECT_FALSE(has_side_table());
    manager.add_channel(make_channels()[1]);
    manager.save(connection);
    EXPECT_TRUE(has_side_table());
    EXPECT_EQ(2u, load().size());
}

// A side table written before it held the scrambling code: its rows read
// with the default code, and the next save adds the column.
TEST_F(ChannelDeliverySystemsTest, ASideTableWithoutTheScramblingCodeGetsIt)
{
    ChannelManager manager;
    manager.add_channel(make_channels()[4]);
    manager.save(connection);
    // Builds the earlier layout under another name, fills it from the current table and then takes
    // that table's place.
    Statement::execute(connection, "CREATE TABLE before (channel_id INTEGER PRIMARY KEY AUTOINCREMENT, frequency "
                                   "INTEGER NOT NULL, delivery_system INTEGER NOT NULL, satellite_modulation "
                                   "INTEGER NOT NULL, rolloff INTEGER NOT NULL, pilot INTEGER NOT NULL, stream_id "
                                   "INTEGER NOT NULL)");
    // INSERT from SELECT matches columns by position, so this list has to keep the order of the
    // CREATE TABLE above.
    Statement::execute(connection, "INSERT INTO before SELECT channel_id, frequency, delivery_system, "
                                   "satellite_modulation, rolloff, pilot, stream_id FROM channel_delivery_system");
    Statement::execute(connection, "DROP TABLE channel_delivery_system");
    Statement::execute(connection, "ALTER TABLE before RENAME TO channel_delivery_system");
    // The line ends at stream id 4 with no "gold" part, which is how describe() shows the default
    // code.
    EXPECT_EQ(std::vector<std::string>{"S2 5 DVB-S2 | S2 11494000 2 0 27500000 2 9 1 0 4"}, load());

    ChannelManager loaded;
    loaded.load(connection);
    // get_channels() gives a reference, so this edits the manager's own channel. The 8 can come
    // back only if the save added the column.
    loaded.get_channels().front().transponder.scrambling_sequence_index = 8;
    loaded.save(connection);
    EXPECT_EQ(std::vector<std::string>{"S2 5 DVB-S2 | S2 11494000 2 0 27500000 2 9 1 0 4 gold 8"}, load());
}

// Rows that do not fit their channel are stale; values no tuner knows get
// the factory's errors, as the channel table's do, and such a channel is
// kept unread.
TEST_F(ChannelDeliverySystemsTest, StoredSideRowsAreChecked)
{
    ChannelManager manager;
    manager.add_channel(make_channels()[4]);
    manager.save(connection);
    // One change to the side row per case. Either loaded holds the expected line or message the
    // reason for not loading, and the other is null.
    struct Case
    {
        const char* change;
        const char* loaded; // nullptr: the message
        const char* message;
    };
    // System 17 is a number the kernel knows, yet it does not fit this channel, so it is treated
    // like the unknown 99. A stream id of -1 is accepted and read back as it is.
    const Case cases[] = {
        {"delivery_system = 99", "S2 5 DVB-S | S 11494000 2 0 27500000 2", nullptr},
        {"delivery_system = 17", "S2 5 DVB-S | S 11494000 2 0 27500000 2", nullptr},
        {"frequency = 1", "S2 5 DVB-S | S 11494000 2 0 27500000 2", nullptr},
        {"rolloff = 77", nullptr, "Invalid roll-off of channel 'S2': 77 is out of range"},
        {"satellite_modulation = -3", nullptr, "Invalid modulation of channel 'S2': -3 is out of range"},
        {"stream_id = -1", "S2 5 DVB-S2 | S2 11494000 2 0 27500000 2 9 1 0 -1 gold 131070", nullptr},
        {"scrambling_sequence_index = 262143", nullptr,
         "Invalid scrambling code of channel 'S2': 262143 is out of range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        // Deleting the row and saving again writes a fresh one, so a case never starts from the
        // value the case before it spoiled.
        Statement::execute(connection, "DELETE FROM channel_delivery_system");
        manager.save(connection);
        // No WHERE is needed: the file holds one channel and so one side row.
        Statement::execute(connection, std::string("UPDATE channel_delivery_system SET ") + c.change);
        if (c.loaded != nullptr)
        {
            EXPECT_EQ(std::vector<std::string>{c.loaded}, load());
        }
        else
        {
            // Kept unread, as a bad value of the channel row itself is.
            ChannelManager loaded;
            loaded.load(connection);
            EXPECT_TRUE(loaded.get_channels().empty());
            ASSERT_EQ(1u, loaded.get_unread_channels().size());
            EXPECT_EQ(c.message, loaded.get_unread_channels().front().reason);
        }
    }
}

}
