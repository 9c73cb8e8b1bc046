#include "ui/on_screen_display.h"

#include "core/i18n.h"

#include <algorithm>
#include <gdk/gdk.h>
#include <pangomm/fontdescription.h>

namespace {

// Space between the display and the edges of the picture.
const int margin = 16;

void style_label(Gtk::Label& label, const char* font, const char* colour, const Glib::ustring& description)
{
    label.modify_font(Pango::FontDescription(font));
    label.modify_fg(Gtk::STATE_NORMAL, Gdk::Color(colour));
    label.set_alignment(0.0, 0.5);
    label.set_ellipsize(Pango::ELLIPSIZE_END);
    label.get_accessible()->set_description(description);
}

}

OnScreenDisplay::OnScreenDisplay(Gtk::Widget& video_area)
    : Gtk::Window(Gtk::WINDOW_POPUP), area(video_area), box(false, 4), timer_source(0)
{
    set_title(_("Channel information"));
    set_accept_focus(false);
    modify_bg(Gtk::STATE_NORMAL, Gdk::Color("#1c2433"));
    set_border_width(12);
    style_label(heading, "Sans Bold 18", "white", _("Channel number and name"));
    style_label(current, "Sans 13", "white", _("Current programme"));
    style_label(next, "Sans 13", "#b8c4d6", _("Next programme"));
    style_label(recording, "Sans Bold 13", "#ff3030", _("Recording mark"));
    recording.set_text(Glib::ustring("\u25cf ") + _("Recording"));
    box.pack_start(heading, false, false);
    box.pack_start(current, false, false);
    box.pack_start(next, false, false);
    box.pack_start(recording, false, false);
    add(box);
    box.show();
    heading.show();
    current.show();
    // The picture moves when the window does, goes full screen or changes
    // its view; the display goes with it, and with the picture out of sight
    // it has nothing to lie over.
    area.signal_size_allocate().connect([this](Gtk::Allocation&) { follow_picture(); });
    area.signal_unmap().connect([this]() { dismiss(); });
    Gtk::Window* top = dynamic_cast<Gtk::Window*>(area.get_toplevel());
    if (top != nullptr)
    {
        top->signal_configure_event().connect([this](GdkEventConfigure*) {
            follow_picture();
            return false;
        });
        set_transient_for(*top);
    }
}

OnScreenDisplay::~OnScreenDisplay()
{
    if (timer_source != 0)
    {
        g_source_remove(timer_source);
    }
}

void OnScreenDisplay::update_info(const ChannelInfo& info)
{
    heading.set_text(info.heading);
    current.set_text(info.current);
    next.set_text(info.next);
    next.set_visible(!info.next.empty());
    recording.set_visible(info.recording);
}

void OnScreenDisplay::show_info(const ChannelInfo& info)
{
    update_info(info);
    if (!area.get_mapped())
    {
        return;
    }
    if (timer_source != 0)
    {
        g_source_remove(timer_source);
    }
    timer_source = gdk_threads_add_timeout_seconds(display_seconds, &OnScreenDisplay::on_timeout, this);
    // Placed before it maps, so that it never shows at the screen's corner first.
    place();
    show();
    get_window()->raise();
}

void OnScreenDisplay::dismiss()
{
    if (timer_source != 0)
    {
        g_source_remove(timer_source);
        timer_source = 0;
    }
    hide();
}

int OnScreenDisplay::on_timeout(void* data)
{
    OnScreenDisplay& display = *static_cast<OnScreenDisplay*>(data);
    display.timer_source = 0;
    display.hide();
    return FALSE;
}

void OnScreenDisplay::follow_picture()
{
    if (get_visible())
    {
        place();
        // A window manager may raise the main window, full screen above all,
        // over a popup mapped before it.
        get_window()->raise();
    }
}

void OnScreenDisplay::place()
{
    Glib::RefPtr<Gdk::Window> window = area.get_window();
    if (!window)
    {
        return;
    }
    int x = 0;
    int y = 0;
    window->get_origin(x, y);
    const Gtk::Allocation allocation = area.get_allocation();
    const int width = std::max(1, allocation.get_width() - 2 * margin);
    set_size_request(width, -1);
    resize(width, 1);
    move(x + margin, y + margin);
}
