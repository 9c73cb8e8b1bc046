#ifndef QUIVA_UI_EPG_NOW_LINE_H
#define QUIVA_UI_EPG_NOW_LINE_H

#include "ui/epg_grid_scale.h"

#include <gtkmm/eventbox.h>

// Draws the line that marks the present moment over one row of the guide,
// after the row's cells have drawn, at the fractional column's place on the
// scale: the same x in every row. A column outside the span draws nothing.
// GTK main thread only.
void draw_now_line(Gtk::EventBox& box, const EpgGridScale& scale, double column);

#endif
