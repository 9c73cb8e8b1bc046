#ifndef QUIVA_CORE_GUI_APPLICATION_H
#define QUIVA_CORE_GUI_APPLICATION_H

#include <gtkmm/label.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

// What the program runs between option parsing and exit: finds the tuners
// and shows them in the main window until the user closes it.
class Application : public sigc::trackable
{
public:
    Application();
    ~Application();

    // Returns when the main loop ends.
    void run();
    // Brings the main window to the front (the "run" request of a later start).
    void present();

private:
    void discover_devices();
    bool on_delete(GdkEventAny* event);

    Gtk::Window window;
    Gtk::VBox box;
    Gtk::Label devices_label;
    Gtk::Label status_label;
};

#endif
