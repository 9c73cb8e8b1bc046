#ifndef QUIVA_TESTS_SUPPORT_DBUS_TEST_SERVICE_H
#define QUIVA_TESTS_SUPPORT_DBUS_TEST_SERVICE_H

#include <atomic>
#include <functional>
#include <gio/gio.h>
#include <string>
#include <thread>

// A small service on the test run's private session bus: owns a well-known
// name and answers the methods of one interface through a handler, on its
// own thread and connection so a blocking client in the test can call it.
class DBusTestService
{
public:
    // Returns the reply (may be null for no results) or sets error.
    using Handler = std::function<GVariant*(const std::string& method, GVariant* parameters, GError** error)>;

    DBusTestService(const std::string& name, const std::string& object_path,
                    const std::string& introspection_xml, Handler handler);
    ~DBusTestService();
    DBusTestService(const DBusTestService&) = delete;
    DBusTestService& operator=(const DBusTestService&) = delete;

    // True once the name is owned (waits up to timeout_ms).
    bool wait_until_owned(int timeout_ms);

private:
    static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static void on_name_acquired(GDBusConnection*, const gchar*, gpointer self);

    std::string name;
    std::string object_path;
    Handler handler;
    GMainContext* context;
    GMainLoop* loop;
    GDBusConnection* connection;
    GDBusNodeInfo* node;
    guint registration;
    guint owner;
    // Set on the service thread, polled by the test.
    std::atomic<bool> owned;
    std::thread thread;
};

#endif
