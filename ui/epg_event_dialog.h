#ifndef QUIVA_UI_EPG_EVENT_DIALOG_H
#define QUIVA_UI_EPG_EVENT_DIALOG_H

#include "dvb/epg_event.h"

#include <ctime>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

class Core;

// One programme of the guide: its texts, times and length, with Record,
// Watch Now or View Schedule as fit. Obtained from the UI file as the
// derived widget "dialog_epg_event"; GTK main thread only.
class EpgEventDialog : public Gtk::Dialog
{
public:
    EpgEventDialog(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core);

    // Fills, runs modally, hides and acts on the answer.
    void show_event(const EpgEvent& event);

    // The label's markup, naming the channel (empty when unknown): every
    // text from the air escaped.
    static Glib::ustring get_information_markup(const EpgEvent& event, const Glib::ustring& channel);
    // Start and end both included, in the guide's time base.
    static bool is_on_now(const EpgEvent& event, time_t now);

    // What Record does; the scheduled recording dialog takes it over.
    sigc::signal<void, const EpgEvent&>& signal_record() { return record; }
    // The user asked for the list of scheduled recordings.
    sigc::signal<void>& signal_view_schedule() { return view_schedule; }

private:
    // The text's own height, up to half the screen; longer texts scroll,
    // so the buttons stay on the screen.
    void fit_information();

    Glib::RefPtr<Gtk::Builder> builder;
    Gtk::ScrolledWindow* scrolled_information;
    Core& core;
    Gtk::Label* label_information;
    Gtk::Widget* hbox_scheduled;
    Gtk::Button* button_record;
    Gtk::Button* button_watch_now;
    Gtk::Button* button_view_schedule;
    sigc::signal<void, const EpgEvent&> record;
    sigc::signal<void> view_schedule;
};

#endif
