#include "core/exception.h"
#include "managers/session_shutdown.h"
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
}
