#ifndef QUIVA_UI_ACTIONS_H
#define QUIVA_UI_ACTIONS_H

#include <gtkmm/action.h>
#include <gtkmm/actiongroup.h>
#include <gtkmm/builder.h>
#include <gtkmm/toggleaction.h>
#include <gtkmm/uimanager.h>

// The actions that menus, keys and the status icon share: looked up in the
// UI file by the application, which owns them and hands them to the
// windows by reference; dropped with it, before GTK goes away. GTK main
// thread only.
class Actions
{
public:
    // Looks the sixteen actions up, builds the action group with the
    // accelerators, the menu actions and the audio channel radio group, and
    // inserts it into a new UI manager. Exception naming a missing action.
    explicit Actions(const Glib::RefPtr<Gtk::Builder>& builder);
    Actions(const Actions&) = delete;
    Actions& operator=(const Actions&) = delete;

    Glib::RefPtr<Gtk::ToggleAction> toggle_action_fullscreen;
    Glib::RefPtr<Gtk::ToggleAction> toggle_action_mute;
    Glib::RefPtr<Gtk::ToggleAction> toggle_action_record_current;
    Glib::RefPtr<Gtk::ToggleAction> toggle_action_visibility;
    Glib::RefPtr<Gtk::Action> action_about;
    Glib::RefPtr<Gtk::Action> action_auto_record;
    Glib::RefPtr<Gtk::Action> action_channels;
    Glib::RefPtr<Gtk::Action> action_change_view_mode;
    Glib::RefPtr<Gtk::Action> action_epg_event_search;
    Glib::RefPtr<Gtk::Action> action_preferences;
    Glib::RefPtr<Gtk::Action> action_present;
    Glib::RefPtr<Gtk::Action> action_quit;
    Glib::RefPtr<Gtk::Action> action_scheduled_recordings;
    Glib::RefPtr<Gtk::Action> action_recordings;
    Glib::RefPtr<Gtk::Action> action_increase_volume;
    Glib::RefPtr<Gtk::Action> action_decrease_volume;
    Glib::RefPtr<Gtk::Action> action_channel_up;
    Glib::RefPtr<Gtk::Action> action_channel_down;
    Glib::RefPtr<Gtk::Action> action_keyboard_shortcuts;
    Glib::RefPtr<Gtk::UIManager> ui_manager;
};

#endif
