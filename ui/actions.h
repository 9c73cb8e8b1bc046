#ifndef QUIVA_UI_ACTIONS_H
#define QUIVA_UI_ACTIONS_H

#include <gtkmm/action.h>
#include <gtkmm/actiongroup.h>
#include <gtkmm/builder.h>
#include <gtkmm/toggleaction.h>
#include <gtkmm/uimanager.h>

// The actions that menus, keys and the status icon share: looked up in the
// UI file by the application, used by the windows. Set while the
// application lives; GTK main thread only.
extern Glib::RefPtr<Gtk::ToggleAction> toggle_action_fullscreen;
extern Glib::RefPtr<Gtk::ToggleAction> toggle_action_mute;
extern Glib::RefPtr<Gtk::ToggleAction> toggle_action_record_current;
extern Glib::RefPtr<Gtk::ToggleAction> toggle_action_visibility;
extern Glib::RefPtr<Gtk::Action> action_about;
extern Glib::RefPtr<Gtk::Action> action_auto_record;
extern Glib::RefPtr<Gtk::Action> action_channels;
extern Glib::RefPtr<Gtk::Action> action_change_view_mode;
extern Glib::RefPtr<Gtk::Action> action_epg_event_search;
extern Glib::RefPtr<Gtk::Action> action_preferences;
extern Glib::RefPtr<Gtk::Action> action_present;
extern Glib::RefPtr<Gtk::Action> action_quit;
extern Glib::RefPtr<Gtk::Action> action_scheduled_recordings;
extern Glib::RefPtr<Gtk::Action> action_recordings;
extern Glib::RefPtr<Gtk::Action> action_increase_volume;
extern Glib::RefPtr<Gtk::Action> action_decrease_volume;
extern Glib::RefPtr<Gtk::Action> action_channel_up;
extern Glib::RefPtr<Gtk::Action> action_channel_down;
extern Glib::RefPtr<Gtk::Action> action_keyboard_shortcuts;
extern Glib::RefPtr<Gtk::UIManager> ui_manager;

// Looks the sixteen actions up, builds the action group with the
// accelerators, the menu actions and the audio channel radio group, and
// inserts it into a new UI manager. Exception naming a missing action.
void create_actions(const Glib::RefPtr<Gtk::Builder>& builder);
// Drops every handle, before GTK goes away.
void release_actions();

#endif
