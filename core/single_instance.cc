#include "core/single_instance.h"

#include <giomm/dbusconnection.h>
#include <giomm/init.h>
#include <giomm/simpleaction.h>
#include <glib.h>

const char* const QUIVA_APPLICATION_ID = "org.quiva_tv.Quiva";

SingleInstance::SingleInstance(const Glib::ustring& application_id) : registered(false), remote(false)
{
    Gio::init();
    application = Gio::Application::create(application_id, Gio::APPLICATION_FLAGS_NONE);
    Glib::RefPtr<Gio::SimpleAction> run = Gio::SimpleAction::create("run");
    run->signal_activate().connect(sigc::mem_fun(*this, &SingleInstance::on_run));
    application->add_action(run);
}

bool SingleInstance::is_another_running()
{
    if (!registered)
    {
        registered = true;
        try
        {
            application->register_application();
        }
        catch (const Glib::Error& error)
        {
            g_message("No single-instance guard (%s)", error.what().c_str());
            return false;
        }
        if (!application->get_dbus_connection())
        {
            g_message("No session bus: starting without the single-instance guard");
            return false;
        }
        remote = application->is_remote();
    }
    return remote;
}

void SingleInstance::send_run()
{
    application->activate_action("run");
    // The call is queued on the connection: without a flush it can be lost
    // when the process ends right after.
    Glib::RefPtr<Gio::DBus::Connection> connection = application->get_dbus_connection();
    if (connection)
    {
        connection->flush_sync();
    }
}

void SingleInstance::on_run(const Glib::VariantBase& /*parameter*/)
{
    run_signal.emit();
}
