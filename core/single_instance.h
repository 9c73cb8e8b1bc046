#ifndef QUIVA_CORE_SINGLE_INSTANCE_H
#define QUIVA_CORE_SINGLE_INSTANCE_H

#include <giomm/application.h>
#include <glibmm/refptr.h>
#include <sigc++/sigc++.h>

// Keeps one quiva per session. The first instance owns the application id
// on the session bus; a later start asks it to present its window through
// the "run" action and then ends. Without a session bus there is no guard.
class SingleInstance
{
public:
    explicit SingleInstance(const Glib::ustring& application_id);

    // True when another instance owns the id. Registers this process on the
    // first call.
    bool is_another_running();
    // Sends "run" to the running instance and waits until it left the bus.
    void send_run();

    // Emitted in the first instance when a later start sends "run".
    sigc::signal<void>& signal_run() { return run_signal; }

private:
    void on_run(const Glib::VariantBase& parameter);

    Glib::RefPtr<Gio::Application> application;
    sigc::signal<void> run_signal;
    bool registered;
    bool remote;
};

// The id this program registers under.
extern const char* const QUIVA_APPLICATION_ID;

#endif
