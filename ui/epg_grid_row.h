#ifndef QUIVA_UI_EPG_GRID_ROW_H
#define QUIVA_UI_EPG_GRID_ROW_H

#include "ui/epg_grid_scale.h"

#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/table.h>
#include <vector>

// One row of the guide in a window of its own, its cells put at their
// columns' places on the scale. Each button has an input window, and GDK
// recomputes the regions of all sibling windows whenever one is created,
// moved or destroyed: one window for the whole grid made that thousands of
// siblings. GTK main thread only.
class EpgGridRow
{
public:
    // A cell spanning columns [left, right).
    struct Cell
    {
        Gtk::Widget* widget;
        int left;
        int right;
    };

    // Attaches the row at line top of grid. The scale is the grid's, read
    // again at every cell put and at every draw of the now line.
    EpgGridRow(Gtk::Table& grid, int top, const EpgGridScale& scale);

    void put(Gtk::Widget& cell, int left, int right);
    // The height a widget of the row's style asks for, put in the row for
    // the time it takes; the caller then deletes it.
    int measure_height(Gtk::Widget& probe);
    // The tallest cell's own height, before set_height: rows as low as their contents allow.
    int get_natural_height() const;
    // Every cell, and those put later, this high and in its place on the
    // scale; the row as wide as the scale.
    void set_height(int height);
    int get_height() const { return height; }
    // Where the line marking now goes, a fractional column; none outside the span.
    void mark_now(double column);

    const std::vector<Cell>& get_cells() const { return cells; }
    Gtk::EventBox& get_box() { return box; }
    const Gtk::EventBox& get_box() const { return box; }

private:
    const EpgGridScale& scale;
    Gtk::EventBox& box;
    Gtk::Fixed& fixed;
    std::vector<Cell> cells;
    int height = -1;
};

#endif
