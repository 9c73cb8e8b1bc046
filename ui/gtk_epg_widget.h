#ifndef QUIVA_UI_GTK_EPG_WIDGET_H
#define QUIVA_UI_GTK_EPG_WIDGET_H

#include "dvb/epg_event.h"
#include "ui/epg_grid_layout.h"
#include "ui/epg_grid_scale.h"

#include <ctime>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/table.h>
#include <memory>
#include <vector>

class Channel;
class Core;
class EpgGridRow;

// The programme guide beside the picture: a row per channel, a column per
// minute of a few hours, every minute equally wide, a button per programme.
// A click on a channel shows it, a click on a programme opens it, a right
// click records. Pages through the channels and moves through time with the
// paging controls. Only the programmes in and near the view are made, the
// rest as the view scrolls to them: a page of 100 channels over 24 hours
// holds thousands. Obtained from the UI file as the derived widget
// "scrolled_window_epg"; GTK main thread only.
class GtkEpgWidget : public Gtk::ScrolledWindow
{
public:
    GtkEpgWidget(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core);
    ~GtkEpgWidget() override;

    // Page controls at once; the grid at most every few seconds while the
    // guide is being collected, and never while a dialog of the grid is open.
    void update();
    // The grid now (paging, tests).
    void rebuild();

    // What opens a programme; the main window installs the event dialog.
    sigc::signal<void, const EpgEvent&>& signal_event_clicked() { return event_clicked; }
    // A click on the channel already shown, which changes no channel.
    sigc::signal<void, guint>& signal_current_channel_clicked() { return current_channel_clicked; }

    int get_offset() const { return offset; }
    // Rows without programme buttons (--disable-epg), from the next rebuild.
    void set_programmes_hidden(bool hidden) { programmes_hidden = hidden; }
    // The grid holds a row per channel of the page, the header's first when
    // it is shown; each row's cells are placed on the scale by column.
    Gtk::Table& get_table() { return *table; }
    std::vector<const EpgGridRow*> get_rows() const;
    const EpgGridScale& get_scale() const { return scale; }

private:
    // A channel's row: its programmes copied and placed, and their buttons
    // made, when the view comes near them.
    struct ChannelRow
    {
        std::unique_ptr<EpgGridRow> row;
        Glib::ustring channel_name;
        guint channel_id;
        bool placed = false;
        EpgEventList events;
        std::vector<EpgGridCell> cells;
        std::vector<bool> built;
    };

    void update_page_controls();
    void fill();
    void lay_out();
    void blank_narrow_marks();
    double get_least_minute_width();
    int get_row_height(EpgGridRow& first);
    void build_visible();
    void build_cell(ChannelRow& row, size_t index);
    void schedule_rebuild(unsigned int delay_ms);
    static int on_rebuild_timeout(void* data);
    void move(int seconds);
    void add_header(time_t window_start);
    void add_channel_row(const Channel& channel, unsigned int number, Gtk::RadioButton::Group& group);
    void place(ChannelRow& row);
    Gtk::Widget& make_channel_button(const Channel& channel, unsigned int number, Gtk::RadioButton::Group& group);
    // Activated before it is connected, so that making it emits nothing.
    void connect_channel_button(Gtk::RadioButton& button, guint channel_id);
    Gtk::Widget& make_programme_button(const EpgEvent& event, const Glib::ustring& channel_name);
    // The label, or the label and the record image of a scheduled programme.
    static Gtk::Widget& make_programme_content(const Glib::ustring& markup, bool scheduled);
    static Gtk::Widget& make_gap_button(const Glib::ustring& text);
    void on_programme_clicked(const EpgEvent& event);
    bool on_programme_button_press(GdkEventButton* button, const EpgEvent& event);
    bool on_channel_button_press(GdkEventButton* button, guint channel_id);
    // A name wider than NAME_WIDTH_CHARACTERS ends in an ellipsis (true),
    // so that a long one cannot push the programmes out of sight.
    static bool limit_name_width(Gtk::Label& label);
    static const int NAME_WIDTH_CHARACTERS = 24;

    // The settings of one rebuild, read once: each read is a round trip to
    // the settings daemon.
    struct Look
    {
        bool show_channel_number = true;
        bool show_epg_time = true;
        bool show_epg_tooltips = false;
    };

    Glib::RefPtr<Gtk::Builder> builder;
    // Whether an assistive technology reads the widgets: only then are the
    // accessible objects of thousands of buttons worth making.
    const bool accessible;
    Core& core;
    Look look;
    Gtk::SpinButton* spin_button_page;
    Gtk::Label* label_page;
    Gtk::Table* table;
    std::unique_ptr<EpgGridRow> header;
    std::vector<ChannelRow> rows;
    EpgGridScale scale;
    // The height of a channel row, and the view's width the scale was fitted to.
    int row_height = 0;
    int fitted_width = 0;
    Gtk::Button* button_now;
    // Active while no channel of the page is shown: GTK keeps one radio
    // button of a group active.
    std::unique_ptr<Gtk::RadioButton> no_channel;
    int offset;
    int span_hours;
    // The window's start in the guide's time base.
    time_t guide_window_start = 0;
    // Where the line marking now goes, a fractional column.
    double now_column = 0;
    time_t last_rebuild_time;
    unsigned int rebuild_source;
    bool dialog_open;
    bool programmes_hidden;
    // To the adjustments and the view, which may outlive this wrapper.
    std::vector<sigc::connection> connections;
    sigc::signal<void, const EpgEvent&> event_clicked;
    sigc::signal<void, guint> current_channel_clicked;
};

#endif
