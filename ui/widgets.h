#ifndef QUIVA_UI_WIDGETS_H
#define QUIVA_UI_WIDGETS_H

#include "core/exception.h"
#include "core/i18n.h"

#include <gtk/gtk.h>
#include <gtkmm/builder.h>
#include <utility>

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

// The named widget as the program's class wrapped around it, created on the
// first request as Derived(cobject, builder, arguments...) and the same
// object afterwards (gtkmm's own get_widget_derived cannot pass arguments).
template <class Derived, class... Arguments>
Derived& require_derived_widget(const Glib::RefPtr<Gtk::Builder>& builder, const Glib::ustring& name,
                                Arguments&&... arguments)
{
    typedef typename Derived::BaseObjectType CType;
    GObject* object = gtk_builder_get_object(builder->gobj(), name.c_str());
    Derived* widget = nullptr;
    if (object != nullptr && !G_TYPE_CHECK_INSTANCE_TYPE(object, Derived::get_base_type()))
    {
        g_critical("Gtk::Builder::get_widget(): dynamic_cast<> failed.");
    }
    else if (object != nullptr && Glib::ObjectBase::_get_current_wrapper(object) != nullptr)
    {
        widget = dynamic_cast<Derived*>(Glib::wrap(GTK_WIDGET(object)));
    }
    else if (object != nullptr)
    {
        widget = new Derived(reinterpret_cast<CType*>(object), builder, std::forward<Arguments>(arguments)...);
    }
    if (widget == nullptr)
    {
        throw Exception(Glib::ustring::compose(_("The user interface file has no widget '%1'"), name));
    }
    return *widget;
}

#endif
