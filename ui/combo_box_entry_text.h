#ifndef QUIVA_UI_COMBO_BOX_ENTRY_TEXT_H
#define QUIVA_UI_COMBO_BOX_ENTRY_TEXT_H

#include <gtkmm/builder.h>
#include <gtkmm/comboboxentrytext.h>

// An editable drop-down text field from the UI file; the dialogs use the
// base class's own text operations.
class ComboBoxEntryText : public Gtk::ComboBoxEntryText
{
public:
    ComboBoxEntryText(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);
};

#endif
