#include "core/common.h"
#include "data/connection.h"
#include "data/database_initialiser.h"
#include "data/database_schema.h"
#include "managers/auto_record.h"
#include "managers/channel_manager.h"
#include "tests/support/child_process.h"
#include "tests/support/database_test_support.h"
#include "tests/support/virtual_adapter.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

// The real quiva with a guide in which one title matches a hundred thousand
// programmes, and that title to record by: a SIGTERM while the search runs
// ends it through the normal quit, the guide whole and the recordings made
// so far saved.

namespace {

const int CHANNELS = 100;
const int EPISODES = 1000;

// The database quiva finds in home: the channels, each with its episodes
// of "Nachrichten" from tomorrow on, one after the other.
void write_guide(const std::string& database)
{
    Connection connection(database);
    initialise_database(connection, connection.get_schema(), nullptr);
    ChannelManager channels;
    const time_t first = convert_to_utc_time(time(nullptr) / 3600 * 3600 + 86400);
    for (int id = 1; id <= CHANNELS; id++)
    {
        Channel channel;
        channel.channel_id = static_cast<unsigned int>(id);
        channel.name = "Kanal " + std::to_string(id);
        channel.service_id = id;
        channel.transponder.frontend_type = FE_OFDM;
        channel.transponder.frontend_parameters.frequency = 578000000;
        channels.add_channel(std::move(channel));
        EpgEvents& guide = channels.get_channel_by_id(static_cast<unsigned int>(id)).epg_events;
        EpgEventPackedList events;
        for (int episode = 0; episode < EPISODES; episode++)
        {
            EpgEvent event;
            event.channel_id = id;
            event.event_id = episode + 1;
            event.start_time = first + episode * 600;
            event.duration = 600;
            event.texts.push_back({0, 0, "deu", "Nachrichten " + std::to_string(episode), "", ""});
            events.emplace_back(event, guide.get_text_pool());
        }
        guide.add_all(std::move(events));
    }
    channels.save(connection);
}

}

TEST(Quiva, SigtermDuringALargeAutoRecordEndsThroughTheNormalQuit)
{
    VirtualAdapterConfig config;
    config.add_adapter("DVB-T", "Virtual Terrestrial");
    VirtualAdapter adapter(config);
    TemporaryFolder home;
    const std::string data = home.file(".local/share/quiva");
    ASSERT_EQ(0, g_mkdir_with_parents(data.c_str(), 0700));
    const std::string database = data + "/quiva.db";
    write_guide(database);

    // A session bus and settings of its own; "$$" is quiva's pid after exec.
    ChildProcess session({"dbus-run-session", "--", "sh", "-c",
                          "gconftool-2 --type list --list-type string --set /apps/quiva/auto_record '[nachrichten]' &&"
                          " echo \"quiva pid $$\" && exec \"$0\" --minimised --verbose",
                          QUIVA_BINARY_DIR "/quiva"},
                         {{"HOME", home.get_path()}, {"LC_ALL", "C"}});
    ASSERT_TRUE(session.wait_for_output("Searching for auto record EPG events", 60000)) << session.get_output();
    const std::string& log = session.get_output();
    const size_t pid_at = log.find("quiva pid ");
    ASSERT_NE(std::string::npos, pid_at);
    kill(std::stoi(log.substr(pid_at + 10)), SIGTERM);

    // A hang detector, not a measure: before, the search held the window's
    // thread past any time a quit may take.
    ASSERT_EQ(0, session.wait_for_exit(60000)) << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_NE(std::string::npos, log.find("Quitting on a signal"));
    EXPECT_NE(std::string::npos, log.find("Core stopped"));
    EXPECT_EQ(std::to_string(CHANNELS * EPISODES), query_value(database, "SELECT COUNT(*) FROM epg_event"));
    EXPECT_EQ(std::to_string(CHANNELS), query_value(database, "SELECT COUNT(*) FROM channel"));
    EXPECT_LE(std::stoul(query_value(database, "SELECT COUNT(*) FROM scheduled_recording")), AUTO_RECORD_LIMIT);
}
