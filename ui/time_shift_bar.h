#ifndef QUIVA_UI_TIME_SHIFT_BAR_H
#define QUIVA_UI_TIME_SHIFT_BAR_H

#include <glibmm/ustring.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

// The bar under the picture while live television plays from its buffer:
// the whole buffer as a trough, the part up to the playing point filled,
// the delay behind live ("−04:12", or "paused" beside it) and a "Live"
// button. Shown while a channel with a buffer plays, so that the picture
// keeps its size when it pauses. GTK main thread only.
class TimeShiftBar
{
public:
    explicit TimeShiftBar(const Glib::RefPtr<Gtk::Builder>& builder);

    // Times in ms on the player's scale: the buffer from start to live,
    // the playing point between.
    void show(int start_ms, int position_ms, int live_ms, bool paused);
    // At live: the whole buffer played, no delay, "Live" not needed.
    void show_live();
    void hide();
    Gtk::Button& get_live_button() { return *button_live; }

private:
    bool on_expose(GdkEventExpose* event);

    Gtk::Widget* box;
    Gtk::DrawingArea* area;
    Gtk::Label* label_delay;
    Gtk::Button* button_live;
    // The shares of the trough: where the buffer starts and where it plays.
    double start_share;
    double position_share;
};

// "−04:12" for 252 s; "−1:02:03" from an hour on.
Glib::ustring format_delay(int delay_ms);

#endif
