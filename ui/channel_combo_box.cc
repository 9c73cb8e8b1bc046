#include "ui/channel_combo_box.h"

#include "core/exception.h"
#include "core/i18n.h"

ChannelComboBox::ChannelComboBox(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& /*builder*/)
    : Gtk::ComboBox(cobject), store(Gtk::ListStore::create(columns))
{
}

void ChannelComboBox::load(const ChannelList& channels)
{
    Gtk::CellLayout::clear();
    set_model(store);
    pack_start(columns.column_name, true);
    store->clear();
    for (const Channel& channel : channels)
    {
        Gtk::TreeModel::Row row = *store->append();
        row[columns.column_id] = channel.channel_id;
        row[columns.column_name] = channel.name;
    }
    set_active(0);
}

void ChannelComboBox::set_selected_channel_id(guint channel_id)
{
    for (Gtk::TreeModel::iterator i = store->children().begin(); i != store->children().end(); ++i)
    {
        if ((*i)[columns.column_id] == channel_id)
        {
            set_active(i);
        }
    }
}

guint ChannelComboBox::get_selected_channel_id() const
{
    Gtk::TreeModel::const_iterator active = get_active();
    if (!active)
    {
        throw Exception(_("Failed to get active text value"));
    }
    return (*active)[columns.column_id];
}
