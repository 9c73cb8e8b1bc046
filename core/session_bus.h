#ifndef QUIVA_CORE_SESSION_BUS_H
#define QUIVA_CORE_SESSION_BUS_H

typedef struct _DBusGConnection DBusGConnection;

// The program's dbus-glib connection to the session bus, used for the
// session manager's shutdown request. Owned by whoever connects it.
class SessionBus
{
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Connects; on failure logs "Failed to get DBus session" and stays
    // without a connection.
    void connect();
    // Null when there is no session bus.
    DBusGConnection* get_connection() const { return connection; }

private:
    DBusGConnection* connection;
};

#endif
