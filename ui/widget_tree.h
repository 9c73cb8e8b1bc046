#ifndef QUIVA_UI_WIDGET_TREE_H
#define QUIVA_UI_WIDGET_TREE_H

#include <gtkmm/widget.h>

// Deletes a widget and everything inside it, innermost first, which takes it
// out of its parent and frees all of it. Deleting only the outer widget lets
// GTK destroy the inner ones, and gtkmm then frees their wrappers while their
// objects' data is being cleared: the mark it leaves on each object is never
// freed (32 bytes a widget, every rebuild of the guide).
void delete_widget_tree(Gtk::Widget* widget);

#endif
