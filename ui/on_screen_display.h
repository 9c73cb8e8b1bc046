#ifndef QUIVA_UI_ON_SCREEN_DISPLAY_H
#define QUIVA_UI_ON_SCREEN_DISPLAY_H

#include "ui/channel_info.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

// A borderless popup laid over the top of the picture for a few seconds.
// The player draws into the video area's own X window, which the server
// clips where this window lies on it, so the text needs nothing from the
// player and shows alike over a picture, a radio channel, a dead player and
// full screen. GTK main thread only.
class OnScreenDisplay : public Gtk::Window
{
public:
    explicit OnScreenDisplay(Gtk::Widget& video_area);
    ~OnScreenDisplay() override;

    // Shows info over the video area for display_seconds, counted afresh.
    void show_info(const ChannelInfo& info);
    // New texts for the display already shown, which keeps its time.
    void update_info(const ChannelInfo& info);
    void dismiss();

    static const unsigned int display_seconds = 5;

private:
    void place();
    void follow_picture();
    static int on_timeout(void* data);

    Gtk::Widget& area;
    Gtk::VBox box;
    Gtk::Label heading;
    Gtk::Label current;
    Gtk::Label next;
    Gtk::Label recording;
    unsigned int timer_source;
};

#endif
