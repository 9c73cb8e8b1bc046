#include "managers/session_shutdown.h"

#include "core/exception.h"
#include "core/i18n.h"

#include <dbus/dbus-glib.h>
#include <memory>

namespace {

struct ProxyDeleter
{
    void operator()(DBusGProxy* proxy) const { g_object_unref(proxy); }
};

}

void request_session_shutdown(DBusGConnection* connection)
{
    if (connection == nullptr)
    {
        throw Exception(_("DBus connection not available"));
    }
    g_message("%s", _("Computer shutdown by scheduled recording"));

    GError* error = nullptr;
    // The owner-resolving proxy fails at once when no session manager runs,
    // instead of every call failing later.
    std::unique_ptr<DBusGProxy, ProxyDeleter> proxy(dbus_g_proxy_new_for_name_owner(
        connection, "org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", &error));
    if (!proxy)
    {
        g_debug("%s", error != nullptr ? error->message : "");
        g_clear_error(&error);
        throw Exception(_("Failed to get org.gnome.SessionManager proxy"));
    }
    if (!dbus_g_proxy_call(proxy.get(), "Shutdown", &error, G_TYPE_INVALID, G_TYPE_INVALID))
    {
        g_debug("%s", error != nullptr ? error->message : "");
        g_clear_error(&error);
        throw Exception(_("Failed to call Shutdown method"));
    }
    g_message("%s", _("Shutdown requested"));
}
