#include "ui/epg_now_line.h"

#include <gtk/gtk.h>

namespace {

// Where the column lies in the row's window: inside the cell that spans it,
// in proportion, since the cells and not the minutes have allocations.
bool find_x(Gtk::Table& row, double column, double& x)
{
    for (Gtk::Widget* cell : row.get_children())
    {
        guint left = 0, right = 0;
        gtk_container_child_get(GTK_CONTAINER(row.gobj()), cell->gobj(), "left-attach", &left, "right-attach",
                                &right, nullptr);
        if (left >= 1 && column >= left && column < right)
        {
            const Gtk::Allocation allocation = cell->get_allocation();
            x = allocation.get_x() + allocation.get_width() * (column - left) / (right - left);
            return true;
        }
    }
    return false;
}

}

void mark_now(Gtk::EventBox& box, Gtk::Table& row, double column)
{
    box.signal_expose_event().connect(
        [&box, &row, column](GdkEventExpose* event) {
            double x = 0;
            if (!find_x(row, column, x))
            {
                return false;
            }
            Cairo::RefPtr<Cairo::Context> context = box.get_window()->create_cairo_context();
            context->rectangle(event->area.x, event->area.y, event->area.width, event->area.height);
            context->clip();
            const Gtk::Allocation allocation = row.get_allocation();
            context->set_source_rgb(0.85, 0.1, 0.1);
            context->set_line_width(2);
            context->move_to(x, allocation.get_y());
            context->line_to(x, allocation.get_y() + allocation.get_height());
            context->stroke();
            return false;
        },
        true);
}
