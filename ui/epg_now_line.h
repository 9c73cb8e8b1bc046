#ifndef QUIVA_UI_EPG_NOW_LINE_H
#define QUIVA_UI_EPG_NOW_LINE_H

#include <gtkmm/eventbox.h>
#include <gtkmm/table.h>

// Draws the line that marks the present moment over one row of the guide,
// after the row's cells have drawn. column is a fractional table column:
// 1 + the minutes from the window start to now; a column outside the row's
// cells draws nothing. GTK main thread only.
void mark_now(Gtk::EventBox& box, Gtk::Table& row, double column);

#endif
