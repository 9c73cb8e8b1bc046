/*
 * Keeps one row's cells by column and gives them pixels in two phases. Cells put first stay at x 0
 * with the size they ask for, so they can be measured; set_height then sizes and places them, and
 * later cells go straight to their places.
 */
#include "ui/epg_grid_row.h"

#include "ui/epg_now_line.h"

#include <algorithm>

EpgGridRow::EpgGridRow(Gtk::Table& grid, int top, const EpgGridScale& scale)
    : scale(scale), box(*Gtk::manage(new Gtk::EventBox())), fixed(*Gtk::manage(new Gtk::Fixed()))
{
    box.add(fixed);
    grid.attach(box, 0, 1, top, top + 1, Gtk::EXPAND | Gtk::FILL, Gtk::FILL, 0, 0);
}

void EpgGridRow::put(Gtk::Widget& cell, int left, int right)
{
    // Before the row's height is known, cells keep the size they ask for: the scale is made from them.
    if (height >= 0)
    {
        cell.set_size_request(scale.x(right) - scale.x(left), height);
    }
    fixed.put(cell, height >= 0 ? scale.x(left) : 0, 0);
    cells.push_back(Cell{&cell, left, right});
}

// The probe joins the container but not the cell list, so get_natural_height and set_height pass
// it over.
int EpgGridRow::measure_height(Gtk::Widget& probe)
{
    fixed.put(probe, 0, 0);
    probe.show_all();
    return probe.size_request().height;
}

int EpgGridRow::get_natural_height() const
{
    int natural = 0;
    for (const Cell& cell : cells)
    {
        natural = std::max(natural, cell.widget->size_request().height);
    }
    return natural;
}

void EpgGridRow::set_height(int height)
{
    this->height = height;
    for (const Cell& cell : cells)
    {
        cell.widget->set_size_request(scale.x(cell.right) - scale.x(cell.left), height);
        fixed.move(*cell.widget, scale.x(cell.left), 0);
    }
    fixed.set_size_request(scale.get_width(), height);
}

// Each call connects one more drawing handler, so a row is marked once.
void EpgGridRow::mark_now(double column)
{
    draw_now_line(box, scale, column);
}
