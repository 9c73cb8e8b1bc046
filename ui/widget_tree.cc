/*
 * Recurses before deleting; get_children() gives a separate list, so removing children does not
 * disturb the loop.
 */
#include "ui/widget_tree.h"

#include <gtkmm/container.h>

void delete_widget_tree(Gtk::Widget* widget)
{
    if (Gtk::Container* container = dynamic_cast<Gtk::Container*>(widget))
    {
        for (Gtk::Widget* child : container->get_children())
        {
            delete_widget_tree(child);
        }
    }
    delete widget;
}
