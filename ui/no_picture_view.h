#ifndef QUIVA_UI_NO_PICTURE_VIEW_H
#define QUIVA_UI_NO_PICTURE_VIEW_H

#include <glibmm/ustring.h>
#include <gtkmm/drawingarea.h>

// What the video area shows where the player draws nothing (a radio
// channel, a player that has stopped): black, with the channel's name and a
// note centred on it, so no frame of an earlier channel stays behind.
// Empty texts leave it plain black. Draws on the area's window at once.
void paint_no_picture(Gtk::DrawingArea& area, const Glib::ustring& name, const Glib::ustring& note);

#endif
