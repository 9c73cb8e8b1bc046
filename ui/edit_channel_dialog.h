#ifndef QUIVA_UI_EDIT_CHANNEL_DIALOG_H
#define QUIVA_UI_EDIT_CHANNEL_DIALOG_H

#include "dvb/channel.h"

#include <gtkmm/builder.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <set>

// The dialog "dialog_edit_channel" for one channel of the channels dialog:
// the name can be changed, the tuning data is shown read-only (it comes
// from the air and a wrong value only breaks the channel). GTK main thread
// only.
class EditChannelDialog : public Gtk::Dialog
{
public:
    EditChannelDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder);

    // Runs modal over parent until OK with a name that is not empty and not
    // one of taken, or until cancelled; true when channel took the new name.
    bool edit(Gtk::Window& parent, Channel& channel, const std::set<Glib::ustring>& taken);

    // The transponder's tuning values in words, one line per value.
    static Glib::ustring describe_tuning(const Transponder& transponder);

private:
    // Empty when the name can be taken.
    Glib::ustring check_name(const Glib::ustring& name, const std::set<Glib::ustring>& taken) const;

    Glib::RefPtr<Gtk::Builder> builder;
    Gtk::Entry* entry_name;
    Gtk::Label* label_frequency;
    Gtk::Label* label_service_id;
    Gtk::Label* label_tuning;
    Gtk::Label* label_message;
};

#endif
