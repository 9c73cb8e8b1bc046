#ifndef QUIVA_MANAGERS_SESSION_SHUTDOWN_H
#define QUIVA_MANAGERS_SESSION_SHUTDOWN_H

typedef struct _DBusGConnection DBusGConnection;

// Asks the desktop session manager ("org.gnome.SessionManager") to shut
// the computer down, as a scheduled recording's after-action. Throws
// Exception "DBus connection not available" without a connection, "Failed
// to get org.gnome.SessionManager proxy" when nobody owns that name, and
// "Failed to call Shutdown method" when the call fails.
void request_session_shutdown(DBusGConnection* connection);

#endif
