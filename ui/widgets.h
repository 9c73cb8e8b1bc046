#ifndef QUIVA_UI_WIDGETS_H
#define QUIVA_UI_WIDGETS_H

#include "core/exception.h"
#include "core/i18n.h"

#include <gtkmm/builder.h>

// A widget the window cannot work without: Exception naming it when the UI
// file lacks it or holds another kind (gtkmm has logged the kind mismatch).
template <class Widget>
Widget& require_widget(const Glib::RefPtr<Gtk::Builder>& builder, const Glib::ustring& name)
{
    Widget* widget = nullptr;
    builder->get_widget(name, widget);
    if (widget == nullptr)
    {
        throw Exception(Glib::ustring::compose(_("The user interface file has no widget '%1'"), name));
    }
    return *widget;
}

template <class Derived>
Derived& require_derived_widget(const Glib::RefPtr<Gtk::Builder>& builder, const Glib::ustring& name)
{
    Derived* widget = nullptr;
    builder->get_widget_derived(name, widget);
    if (widget == nullptr)
    {
        throw Exception(Glib::ustring::compose(_("The user interface file has no widget '%1'"), name));
    }
    return *widget;
}

#endif
