/*
 * Shows how far playback lags behind live. show() and show_live() turn times into shares of the
 * trough from 0 to 1, set the label and button, and queue a redraw; on_expose() paints later from
 * the stored shares alone.
 */
#include "ui/time_shift_bar.h"

#include "core/i18n.h"
#include "ui/widgets.h"

#include <algorithm>
#include <cairomm/context.h>
#include <gdkmm/window.h>

Glib::ustring format_delay(int delay_ms)
{
    // Negative delays count as 0 and part seconds are dropped: 19999 ms shows as 19 s.
    const int seconds = std::max(0, delay_ms) / 1000;
    const int hours = seconds / 3600;
    char text[32];
    if (hours > 0)
    {
        // 3723 s gives 1 hour, 62 % 60 = 2 minutes and 3 seconds.
        snprintf(text, sizeof(text), "\u2212%d:%02d:%02d", hours, seconds / 60 % 60, seconds % 60);
    }
    else
    {
        snprintf(text, sizeof(text), "\u2212%02d:%02d", seconds / 60, seconds % 60);
    }
    return text;
}

TimeShiftBar::TimeShiftBar(const Glib::RefPtr<Gtk::Builder>& builder)
    : box(&require_widget<Gtk::Widget>(builder, "hbox_time_shift")),
      area(&require_widget<Gtk::DrawingArea>(builder, "drawing_area_time_shift")),
      label_delay(&require_widget<Gtk::Label>(builder, "label_time_shift_delay")),
      button_live(&require_widget<Gtk::Button>(builder, "button_live")), start_share(0), position_share(1)
{
    area->signal_expose_event().connect(sigc::mem_fun(*this, &TimeShiftBar::on_expose));
    box->hide();
}

void TimeShiftBar::show(int start_ms, int position_ms, int live_ms, bool paused)
{
    // At least 1, so an empty buffer does not divide by zero; a double, so the shares keep their
    // fractions.
    const double span = std::max(1, live_ms);
    start_share = std::clamp(start_ms / span, 0.0, 1.0);
    // Bounded below by start_share, so the filled part never gets a negative width. 45000 of 60000
    // ms gives 0.75 and a delay of 15 s.
    position_share = std::clamp(position_ms / span, start_share, 1.0);
    const Glib::ustring delay = format_delay(live_ms - position_ms);
    label_delay->set_text(paused ? Glib::ustring::compose(_("%1 paused"), delay) : delay);
    button_live->set_sensitive(true);
    box->show();
    area->queue_draw();
}

void TimeShiftBar::show_live()
{
    start_share = 0;
    position_share = 1;
    label_delay->set_text("");
    button_live->set_sensitive(false);
    box->show();
    area->queue_draw();
}

void TimeShiftBar::hide()
{
    box->hide();
}

bool TimeShiftBar::on_expose(GdkEventExpose*)
{
    Glib::RefPtr<Gdk::Window> window = area->get_window();
    // There is no window to draw on until the area is realized.
    if (!window)
    {
        return false;
    }
    Cairo::RefPtr<Cairo::Context> cairo = window->create_cairo_context();
    const double width = area->get_allocation().get_width();
    const double height = area->get_allocation().get_height();
    // The part of the stream no longer kept, the buffer, and what was played of it.
    cairo->set_source_rgb(0.25, 0.25, 0.25);
    // Painted from back to front: each later rectangle covers part of the ones before, so the
    // order matters.
    cairo->rectangle(0, 0, width, height);
    cairo->fill();
    cairo->set_source_rgb(0.45, 0.45, 0.5);
    cairo->rectangle(width * start_share, 0, width * (1 - start_share), height);
    cairo->fill();
    cairo->set_source_rgb(0.2, 0.45, 0.85);
    cairo->rectangle(width * start_share, 0, width * (position_share - start_share), height);
    cairo->fill();
    cairo->set_source_rgb(1, 1, 1);
    // The marker is 4 pixels wide and centred on the playing point; at live its right half falls
    // outside the area.
    cairo->rectangle(width * position_share - 2, 0, 4, height);
    cairo->fill();
    return true;
}
