#ifndef QUIVA_UI_EPG_GRID_LAYOUT_H
#define QUIVA_UI_EPG_GRID_LAYOUT_H

#include "dvb/epg_event.h"

#include <ctime>
#include <glibmm/ustring.h>
#include <vector>

// Where one row of the guide puts its programmes: a programme or gap button
// per cell, spanning table columns [left, right) where column 1 + m is
// minute m of the window. Programmes that overlap the one before, begin
// before the window behind another, or are less than a minute wide are
// left out; holes become gaps; the row is filled to its end.
struct EpgGridCell
{
    int left;
    int right;
    // Null for a gap.
    const EpgEvent* event;
};

// events in the order the guide returns them; window_start in the guide's
// time base; span_minutes = span hours x 60.
std::vector<EpgGridCell> place_epg_events(const EpgEventList& events, time_t window_start, int span_minutes);

// "-" for a gap of up to 9 minutes, "Unknown program" for a longer one.
Glib::ustring get_gap_text(const EpgGridCell& gap);

// The programme button's markup, one line: optional start time, then the
// title escaped, since titles come from the air.
Glib::ustring get_programme_markup(const EpgEvent& event, bool show_time);
// A day as the guide names it, short and in the language's order
// ("Sun, Jan 3"; "So, 3. Jan" in German); t is a local time.
Glib::ustring get_guide_day_text(time_t t);

// The tooltip, plain text: title, day and times, subtitle and description.
Glib::ustring get_programme_tooltip(const EpgEvent& event);
// Where a programme is, for those who cannot see the grid: "Quiva Eins, 13:00 - 13:45".
Glib::ustring get_programme_place(const EpgEvent& event, const Glib::ustring& channel_name);

#endif
