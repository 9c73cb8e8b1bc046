#include "player/screensaver.h"

#include <dbus/dbus-glib.h>

namespace {

// Owns a proxy and its reference for the length of one call.
class Proxy
{
public:
    explicit Proxy(DBusGConnection* connection)
        : proxy(dbus_g_proxy_new_for_name(connection, "org.gnome.ScreenSaver",
                                          "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver")) {}
    ~Proxy()
    {
        if (proxy != nullptr)
        {
            g_object_unref(proxy);
        }
    }
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    DBusGProxy* get() const { return proxy; }

private:
    DBusGProxy* proxy;
};

}

Screensaver::Screensaver() : connection(nullptr), cookie(0)
{
    GError* error = nullptr;
    connection = dbus_g_bus_get(DBUS_BUS_SESSION, &error);
    if (connection == nullptr)
    {
        g_debug("Failed to get DBus session");
        g_clear_error(&error);
    }
}

Screensaver::~Screensaver()
{
    if (connection != nullptr)
    {
        dbus_g_connection_unref(connection);
    }
}

void Screensaver::set_inhibited(bool inhibited)
{
    if (connection == nullptr)
    {
        g_debug("No DBus connection, can't (un)inhibit");
        return;
    }
    Proxy proxy(connection);
    if (proxy.get() == nullptr)
    {
        g_debug("Failed to get org.gnome.ScreenSaver proxy");
        return;
    }
    if (inhibited)
    {
        inhibit(proxy.get());
    }
    else
    {
        uninhibit(proxy.get());
    }
}

void Screensaver::inhibit(DBusGProxy* proxy)
{
    if (cookie != 0)
    {
        g_debug("Screensaver is already being inhibited by Quiva");
        return;
    }
    GError* error = nullptr;
    guint32 result = 0;
    if (!dbus_g_proxy_call(proxy, "Inhibit", &error,
                           G_TYPE_STRING, "Quiva Player", G_TYPE_STRING, "Watching TV", G_TYPE_INVALID,
                           G_TYPE_UINT, &result, G_TYPE_INVALID))
    {
        g_debug("Failed to call Inhibit method\n");
        g_clear_error(&error);
        return;
    }
    cookie = result;
    g_debug("Got screensaver inhibit cookie: %d", cookie);
    g_debug("Screensaver inhibited");
}

void Screensaver::uninhibit(DBusGProxy* proxy)
{
    if (cookie == 0)
    {
        g_debug("Screensaver is not currently inhibited");
        return;
    }
    GError* error = nullptr;
    if (!dbus_g_proxy_call(proxy, "UnInhibit", &error,
                           G_TYPE_UINT, cookie, G_TYPE_INVALID, G_TYPE_INVALID))
    {
        g_debug("Failed to call UnInhibit method");
        g_clear_error(&error);
        return;
    }
    cookie = 0;
    g_debug("Screensaver uninhibited");
}
