#include "core/gui/application.h"

#include "core/common.h"
#include "core/configuration.h"
#include "core/exception.h"
#include "core/gdk_lock.h"
#include "core/i18n.h"
#include "core/options.h"
#include "core/signals.h"
#include "dvb/device_manager.h"

#include <gtkmm/main.h>

Application::Application()
{
    window.set_title("Quiva");
    window.set_default_size(640, 360);
    box.pack_start(devices_label, true, true);
    box.pack_end(status_label, false, false);
    window.add(box);
    window.signal_delete_event().connect(sigc::mem_fun(*this, &Application::on_delete));
    signal_error.connect(sigc::mem_fun(status_label, &Gtk::Label::set_text));
}

Application::~Application() {}

void Application::discover_devices()
{
    DeviceManager& device_manager = get_device_manager();
    device_manager.initialise();
    Glib::ustring text;
    for (const Frontend* frontend : device_manager.get_frontends())
    {
        text += Glib::ustring::compose("%1\n%2\n\n", frontend->get_frontend_info().name, frontend->get_path());
    }
    devices_label.set_text(text);
    device_manager.check_frontend();
}

void Application::run()
{
    GdkLock gdk_lock;
    try
    {
        get_configuration().initialise();
        discover_devices();
    }
    catch (...)
    {
        on_error();
    }
    window.show_all();
    if (minimised_mode)
    {
        window.hide();
    }
    Gtk::Main::run();
}

void Application::present()
{
    window.show_all();
    window.present();
}

bool Application::on_delete(GdkEventAny* /*event*/)
{
    window.hide();
    Gtk::Main::quit();
    return true;
}
