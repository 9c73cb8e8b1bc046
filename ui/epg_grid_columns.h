#ifndef QUIVA_UI_EPG_GRID_COLUMNS_H
#define QUIVA_UI_EPG_GRID_COLUMNS_H

#include <gtkmm/table.h>
#include <vector>

// Lines up the columns of the guide's row tables. Each row of the guide is a
// table of its own, so that sizing and placing a row touches that row only;
// this gives every cell the width one table of all the rows would give it:
// columns sized by the cells of every row, in the order they were attached.
// GTK main thread only.
class EpgGridColumns
{
public:
    // columns: the columns of every row table.
    explicit EpgGridColumns(int columns);

    // A cell as it is attached to its row, spanning columns [left, right).
    void add(Gtk::Table& row, Gtk::Widget& cell, int left, int right, Gtk::AttachOptions options);
    // Once every row is built and in the window (so the cells have their
    // styles): sets each cell's width.
    void line_up();

private:
    struct Cell
    {
        Gtk::Widget* widget;
        int left;
        int right;
        Gtk::AttachOptions options;
    };

    std::vector<int> measure() const;

    int columns;
    std::vector<Cell> cells;
};

#endif
