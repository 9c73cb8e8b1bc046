#include "tests/support/dbus_test_service.h"

#include <chrono>
#include <stdexcept>
#include <unistd.h>

DBusTestService::DBusTestService(const std::string& name, const std::string& object_path,
                                 const std::string& introspection_xml, Handler handler)
    : name(name), object_path(object_path), handler(std::move(handler)), context(g_main_context_new()),
      loop(g_main_loop_new(context, FALSE)), connection(nullptr), node(nullptr), registration(0), owner(0),
      owned(false)
{
    GError* error = nullptr;
    node = g_dbus_node_info_new_for_xml(introspection_xml.c_str(), &error);
    if (node == nullptr)
    {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("bad introspection data: " + message);
    }
    g_main_context_push_thread_default(context);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (address != nullptr)
    {
        connection = g_dbus_connection_new_for_address_sync(
            address, static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
    }
    if (connection == nullptr)
    {
        std::string message = error != nullptr ? error->message : "no session bus";
        g_clear_error(&error);
        g_main_context_pop_thread_default(context);
        throw std::runtime_error("cannot reach the session bus: " + message);
    }
    static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {nullptr}};
    registration = g_dbus_connection_register_object(connection, object_path.c_str(), node->interfaces[0], &vtable,
                                                     this, nullptr, nullptr);
    owner = g_bus_own_name_on_connection(connection, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired,
                                         nullptr, this, nullptr);
    g_main_context_pop_thread_default(context);
    thread = std::thread([this]() {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
}

DBusTestService::~DBusTestService()
{
    g_main_loop_quit(loop);
    thread.join();
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(connection, registration);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
}

bool DBusTestService::wait_until_owned(int timeout_ms)
{
    for (int waited = 0; !owned && waited < timeout_ms; waited += 10)
    {
        usleep(10000);
    }
    return owned;
}

void DBusTestService::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    DBusTestService* service = static_cast<DBusTestService*>(self);
    GError* error = nullptr;
    GVariant* reply = service->handler(method, parameters, &error);
    if (error != nullptr)
    {
        g_dbus_method_invocation_take_error(invocation, error);
    }
    else
    {
        g_dbus_method_invocation_return_value(invocation, reply);
    }
}

void DBusTestService::on_name_acquired(GDBusConnection*, const gchar*, gpointer self)
{
    static_cast<DBusTestService*>(self)->owned = true;
}
