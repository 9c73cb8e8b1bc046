#ifndef QUIVA_UI_STATUS_ICON_H
#define QUIVA_UI_STATUS_ICON_H

#include <glibmm/ustring.h>
#include <gtkmm/menu.h>
#include <gtkmm/statusicon.h>

class Actions;
class Core;
struct CoreEvent;
class ProblemLog;
class StreamManager;

// The program in the desktop's notification area: a click shows or hides the
// main window, the menu offers the same and Quit, the tooltip says what each
// tuner does and the icon changes while anything records. Follows the
// core's news; GTK main thread only.
class StatusIcon : public sigc::trackable
{
public:
    // The actions outlive the icon.
    StatusIcon(Core& core, Actions& actions);

    void update();
    // The lines of the tooltip, "Quiva is idle" when no stream runs, then
    // every unread problem.
    static Glib::ustring get_tooltip_text(const StreamManager& streams, const ProblemLog& problems);
    const Glib::RefPtr<Gtk::StatusIcon>& get_icon() const { return icon; }

private:
    void on_popup_menu(guint button, guint32 activate_time);
    void on_event(const CoreEvent& event);

    Core& core;
    Actions& actions;
    Glib::RefPtr<Gtk::StatusIcon> icon;
    Gtk::Menu menu;
};

#endif
