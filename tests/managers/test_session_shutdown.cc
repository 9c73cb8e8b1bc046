#include "core/exception.h"
#include "core/configuration.h"
#include "data/connection.h"
#include "data/database_initialiser.h"
#include "data/database_schema.h"
#include "managers/channel_manager.h"
#include "managers/scheduled_recording_manager.h"
#include "managers/session_shutdown.h"
#include "tests/support/database_test_support.h"
#include "tests/support/dbus_test_service.h"

#include <atomic>
#include <dbus/dbus-glib.h>
#include <dbus/dbus-glib-lowlevel.h>
#include <gtest/gtest.h>

namespace {

const char* const session_manager_xml =
    "<node><interface name='org.gnome.SessionManager'><method name='Shutdown'/></interface></node>";

std::string message_of(DBusGConnection* connection)
{
    try
    {
        request_session_shutdown(connection);
        return "";
    }
    catch (const Exception& exception)
    {
        return exception.what();
    }
}

class SessionShutdown : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GError* error = nullptr;
        connection = dbus_g_bus_get_private(DBUS_BUS_SESSION, nullptr, &error);
        ASSERT_NE(nullptr, connection) << "the tests need the private session bus";
    }
    void TearDown() override
    {
        if (connection != nullptr)
        {
            dbus_connection_close(dbus_g_connection_get_connection(connection));
            dbus_g_connection_unref(connection);
        }
    }
    DBusGConnection* connection = nullptr;
};

}

// One test: each check depends on who owns the name on the shared bus.
TEST_F(SessionShutdown, CallsShutdownAndReportsEachFailure)
{
    EXPECT_EQ("DBus connection not available", message_of(nullptr));
    EXPECT_EQ("Failed to get org.gnome.SessionManager proxy", message_of(connection));
    {
        DBusTestService refusing("org.gnome.SessionManager", "/org/gnome/SessionManager", session_manager_xml,
                                 [](const std::string&, GVariant*, GError** error) -> GVariant* {
                                     g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, "not allowed");
                                     return nullptr;
                                 });
        ASSERT_TRUE(refusing.wait_until_owned(5000));
        EXPECT_EQ("Failed to call Shutdown method", message_of(connection));
    }
    std::atomic<int> calls{0};
    DBusTestService service("org.gnome.SessionManager", "/org/gnome/SessionManager", session_manager_xml,
                            [&calls](const std::string& method, GVariant*, GError**) -> GVariant* {
                                if (method == "Shutdown")
                                {
                                    calls++;
                                }
                                return nullptr;
                            });
    ASSERT_TRUE(service.wait_until_owned(5000));
    EXPECT_EQ("", message_of(connection));
    EXPECT_EQ(1, calls);

    // A one-time recording whose action is shutdown, checked after its end:
    // removed, then the session manager is asked.
    TemporaryFolder folder;
    Connection database(folder.file("quiva.db"));
    initialise_database(database, database.get_schema(), nullptr);
    Channel channel;
    channel.channel_id = 1;
    ChannelManager channels;
    channels.add_channel(channel);
    Configuration configuration;
    ScheduledRecordingEnvironment environment;
    environment.devices = [] { return std::vector<RecordingDevice>(); };
    environment.display_channel = []() -> const Channel* { return nullptr; };
    environment.check = [](ScheduledRecordingManager&) {};
    environment.session_bus = [this] { return connection; };
    ScheduledRecordingManager recordings(environment, channels, configuration);
    recordings.set_database_filename(folder.file("quiva.db"));
    ScheduledRecording ended;
    ended.channel_id = 1;
    ended.start_time = static_cast<int>(time(nullptr)) - 60;
    ended.duration = 600;
    ended.device = "/dev/dvb/adapter0/frontend0";
    ended.action_after = ACTION_AFTER_SHUTDOWN;
    recordings.set_scheduled_recording(ended);
    EXPECT_EQ(1, calls);
    EXPECT_TRUE(recordings.check_scheduled_recordings(time(nullptr) + 600).empty());
    EXPECT_EQ(2, calls);
    EXPECT_TRUE(recordings.get_scheduled_recordings().empty());
    EXPECT_EQ("0", query_value(folder.file("quiva.db"), "SELECT COUNT(*) FROM scheduled_recording"));
}
