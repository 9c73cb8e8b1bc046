#include "ui/actions.h"

#include "core/exception.h"
#include "core/i18n.h"

#include <gtkmm/radioaction.h>

namespace {

template <class ActionType>
Glib::RefPtr<ActionType> find_action(const Glib::RefPtr<Gtk::Builder>& builder, const char* name)
{
    Glib::RefPtr<ActionType> action = Glib::RefPtr<ActionType>::cast_dynamic(builder->get_object(name));
    if (!action)
    {
        throw Exception(Glib::ustring::compose(_("The user interface file has no action '%1'"), name));
    }
    return action;
}

struct ActionEntry
{
    Glib::RefPtr<Gtk::Action> Actions::*action;
    Glib::RefPtr<Gtk::ToggleAction> Actions::*toggle;
    const char* name;
    const char* accelerator;
};

const ActionEntry action_entries[] = {
    {nullptr, &Actions::toggle_action_record_current, "toggle_action_record_current", "R"},
    {nullptr, &Actions::toggle_action_fullscreen, "toggle_action_fullscreen", "F"},
    {nullptr, &Actions::toggle_action_mute, "toggle_action_mute", "M"},
    {nullptr, &Actions::toggle_action_visibility, "toggle_action_visibility", nullptr},
    {&Actions::action_about, nullptr, "action_about", "F1"},
    {&Actions::action_auto_record, nullptr, "action_auto_record", nullptr},
    {&Actions::action_channels, nullptr, "action_channels", nullptr},
    {&Actions::action_change_view_mode, nullptr, "action_change_view_mode", "V"},
    {&Actions::action_epg_event_search, nullptr, "action_epg_event_search", nullptr},
    {&Actions::action_preferences, nullptr, "action_preferences", nullptr},
    {&Actions::action_present, nullptr, "action_present", nullptr},
    {&Actions::action_quit, nullptr, "action_quit", nullptr},
    {&Actions::action_scheduled_recordings, nullptr, "action_scheduled_recordings", nullptr},
    {&Actions::action_recordings, nullptr, "action_recordings", nullptr},
    {&Actions::action_increase_volume, nullptr, "action_increase_volume", "plus"},
    {&Actions::action_decrease_volume, nullptr, "action_decrease_volume", "minus"},
    {&Actions::action_channel_up, nullptr, "action_channel_up", "Page_Up"},
    {&Actions::action_channel_down, nullptr, "action_channel_down", "Page_Down"},
    {&Actions::action_keyboard_shortcuts, nullptr, "action_keyboard_shortcuts", nullptr},
};

struct MenuEntry
{
    const char* name;
    const char* label;
};

const MenuEntry menu_entries[] = {
    {"action_file", N_("_File")},
    {"action_view", N_("_View")},
    {"action_video", N_("_Video")},
    {"action_audio", N_("_Audio")},
    {"action_help", N_("_Help")},
    {"action_subtitle_streams", N_("Subtitles")},
    {"action_audio_streams", N_("_Streams")},
    {"action_audio_channels", N_("_Channels")},
};

void add_audio_channel_actions(const Glib::RefPtr<Gtk::ActionGroup>& group)
{
    Gtk::RadioAction::Group radio_group;
    const MenuEntry radios[] = {
        {"action_audio_channel_both", N_("_Both")},
        {"action_audio_channel_left", N_("_Left")},
        {"action_audio_channel_right", N_("_Right")},
    };
    for (const MenuEntry& entry : radios)
    {
        group->add(Gtk::RadioAction::create(radio_group, entry.name, _(entry.label)));
    }
}

}

Actions::Actions(const Glib::RefPtr<Gtk::Builder>& builder)
{
    Glib::RefPtr<Gtk::ActionGroup> group = Gtk::ActionGroup::create();
    for (const ActionEntry& entry : action_entries)
    {
        Glib::RefPtr<Gtk::Action> action;
        if (entry.toggle != nullptr)
        {
            this->*entry.toggle = find_action<Gtk::ToggleAction>(builder, entry.name);
            action = this->*entry.toggle;
        }
        else
        {
            this->*entry.action = find_action<Gtk::Action>(builder, entry.name);
            action = this->*entry.action;
        }
        if (entry.accelerator != nullptr)
        {
            group->add(action, Gtk::AccelKey(entry.accelerator, ""));
        }
        else
        {
            group->add(action);
        }
    }
    for (const MenuEntry& entry : menu_entries)
    {
        group->add(Gtk::Action::create(entry.name, _(entry.label)));
    }
    add_audio_channel_actions(group);
    // Each dialog's window makes its action sensitive once it is connected.
    for (const Glib::RefPtr<Gtk::Action>* dialog_action : {&action_auto_record, &action_channels,
                                                           &action_epg_event_search, &action_preferences,
                                                           &action_scheduled_recordings, &action_recordings})
    {
        (*dialog_action)->set_sensitive(false);
    }
    ui_manager = Gtk::UIManager::create();
    ui_manager->insert_action_group(group, 0);
    // A menu item takes no accelerator while its menu bar is hidden, as it is
    // in the video-only view and in full screen: the actions take their
    // keys themselves, so "F" still leaves full screen.
    for (const ActionEntry& entry : action_entries)
    {
        if (entry.accelerator != nullptr)
        {
            Glib::RefPtr<Gtk::Action> action =
                entry.toggle != nullptr ? Glib::RefPtr<Gtk::Action>(this->*entry.toggle) : this->*entry.action;
            action->set_accel_group(ui_manager->get_accel_group());
            action->connect_accelerator();
        }
    }
}
