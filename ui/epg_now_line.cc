/*
 * Paints the now line from an expose handler that stays connected to the row's box, so the line
 * returns with every redraw. The handler holds references to box and scale, which must outlive it,
 * but a copy of column: a changed scale moves the line, while its minute stays fixed.
 */
#include "ui/epg_now_line.h"

#include <cmath>

void draw_now_line(Gtk::EventBox& box, const EpgGridScale& scale, double column)
{
    box.signal_expose_event().connect(
        [&box, &scale, column](GdkEventExpose* event) {
            if (column < 1 || column > scale.get_span_minutes() + 1)
            {
                return false;
            }
            // On a pixel's edge, two pixels wide: crisp, and alike over every row's background.
            const double x = std::round(scale.x_at(column));
            Cairo::RefPtr<Cairo::Context> context = box.get_window()->create_cairo_context();
            context->rectangle(event->area.x, event->area.y, event->area.width, event->area.height);
            context->clip();
            const Gtk::Allocation allocation = box.get_allocation();
            context->set_source_rgb(0.85, 0.1, 0.1);
            context->set_line_width(2);
            context->move_to(x, 0);
            context->line_to(x, allocation.get_height());
            context->stroke();
            return false;
        },
        true);
}
