#include "ui/combo_box_entry_text.h"

ComboBoxEntryText::ComboBoxEntryText(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::ComboBoxEntryText(cobject)
{
}
