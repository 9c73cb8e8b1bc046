#ifndef QUIVA_UI_AUTO_RECORD_REPORT_H
#define QUIVA_UI_AUTO_RECORD_REPORT_H

#include <glibmm/ustring.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <vector>

// What an auto-record search the user started could not schedule, in full:
// a heading, then every skipped programme with its reason, wrapped and
// scrolled in a window that fits a small screen. Not modal; a later report
// replaces the one shown. GTK main thread only.
class AutoRecordReport : public Gtk::Dialog
{
public:
    explicit AutoRecordReport(Gtk::Window& parent);

    // lines: the heading first, then one per skipped programme.
    void show_report(const std::vector<Glib::ustring>& lines);

private:
    void on_response(int response) override;

    Gtk::Label heading;
    Gtk::ScrolledWindow scrolled;
    Gtk::TextView text_view;
};

#endif
