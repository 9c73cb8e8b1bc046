#ifndef QUIVA_UI_CHANNEL_COMBO_BOX_H
#define QUIVA_UI_CHANNEL_COMBO_BOX_H

#include "dvb/channel.h"

#include <gtkmm/builder.h>
#include <gtkmm/combobox.h>
#include <gtkmm/liststore.h>

// A drop-down list of channels, selected and read by channel id.
class ChannelComboBox : public Gtk::ComboBox
{
public:
    class ModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        ModelColumns()
        {
            add(column_id);
            add(column_name);
        }
        Gtk::TreeModelColumn<guint> column_id;
        Gtk::TreeModelColumn<Glib::ustring> column_name;
    };

    ChannelComboBox(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);

    // One row per channel in list order; the first is selected.
    void load(const ChannelList& channels);
    // The last match wins; an id not loaded keeps the selection.
    void set_selected_channel_id(guint channel_id);
    // Exception "Failed to get active text value" when nothing is selected
    // (an empty list), like the text getters.
    guint get_selected_channel_id() const;

private:
    ModelColumns columns;
    Glib::RefPtr<Gtk::ListStore> store;
};

#endif
