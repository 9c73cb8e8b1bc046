#include "core/session_bus.h"

#include "core/i18n.h"

#include <dbus/dbus-glib.h>
#include <dbus/dbus-glib-lowlevel.h>

SessionBus::SessionBus() : connection(nullptr) {}

SessionBus::~SessionBus()
{
    if (connection != nullptr)
    {
        // A private connection must be closed before its last reference goes.
        dbus_connection_close(dbus_g_connection_get_connection(connection));
        dbus_g_connection_unref(connection);
    }
}

void SessionBus::connect()
{
    if (connection != nullptr)
    {
        return;
    }
    GError* error = nullptr;
    connection = dbus_g_bus_get_private(DBUS_BUS_SESSION, nullptr, &error);
    if (connection == nullptr)
    {
        g_message("%s", _("Failed to get DBus session"));
        g_debug("%s", error != nullptr ? error->message : "");
        g_clear_error(&error);
    }
}
