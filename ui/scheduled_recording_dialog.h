#ifndef QUIVA_UI_SCHEDULED_RECORDING_DIALOG_H
#define QUIVA_UI_SCHEDULED_RECORDING_DIALOG_H

#include "managers/scheduled_recording.h"

#include <ctime>
#include <gtkmm/builder.h>
#include <gtkmm/calendar.h>
#include <gtkmm/combobox.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>

class Core;

class ChannelComboBox;
class EpgEvent;
class ScheduledRecordingManager;

// One scheduled recording: its description, channel, local start date and
// time, length in minutes, repetition and after-action. Obtained from the
// UI file as the derived widget "dialog_scheduled_recording"; GTK main
// thread only.
//
// OK hands the recording to the scheduled recording manager. When the
// manager refuses it (a conflict, no tuner free, a duplicate, a channel
// gone) the dialog shows the message and stays open with what was typed;
// only Cancel or an accepted recording ends a run. Every run emits
// STATE_CHANGED and hides the dialog.
class ScheduledRecordingDialog : public Gtk::Dialog
{
public:
    ScheduledRecordingDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core);

    // The recordings shown and changed; the program's own unless set.
    void set_manager(ScheduledRecordingManager& manager) { recordings = &manager; }

    // New: a 30-minute recording of the displayed channel from now
    // (Exception "Failed to get display stream" when nothing is shown).
    int run(Gtk::Window* parent, bool is_new);
    // Edits a stored recording; its tuner is kept while its channel is.
    int run_for(Gtk::Window* parent, const ScheduledRecording& recording);
    // A new recording of a guide event with the configured extra minutes,
    // rounded out to whole minutes that cover the whole programme.
    int run_for_event(Gtk::Window* parent, const EpgEvent& event);

    // The start is the calendar's day at the spin buttons' hour and minute
    // in local time, daylight saving as the time zone's rules have it.
    ScheduledRecording read_widgets() const;
    // 0 shows now.
    void set_time(time_t t);
    // What the last refused OK said; empty after an accepted one.
    Glib::ustring get_message() const { return label_error->get_text(); }

private:
    // The channels of the channel manager, read afresh: one added since the
    // last run must be choosable, and a stale list would record another.
    void prepare(Gtk::Window* parent, int id);
    void set_choices(int recurring_type, int action_after);
    bool save();

    Glib::RefPtr<Gtk::Builder> builder;
    Core& core;
    ScheduledRecordingManager* recordings;
    Gtk::Entry* entry_description;
    ChannelComboBox* combo_box_channel;
    Gtk::Calendar* calendar_start_time_date;
    Gtk::SpinButton* spin_button_start_time_hour;
    Gtk::SpinButton* spin_button_start_time_minute;
    Gtk::SpinButton* spinbutton_duration;
    Gtk::ComboBox* combo_box_recurring;
    Gtk::ComboBox* combo_box_action_after;
    Gtk::Label* label_error;
    int scheduled_recording_id;
    // The edited recording's tuner and the channel it was chosen for.
    Glib::ustring device;
    int device_channel_id;
};

#endif
