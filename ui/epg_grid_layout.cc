#include "ui/epg_grid_layout.h"

#include "core/common.h"
#include "core/i18n.h"

#include <algorithm>

namespace {

class RowFiller
{
public:
    explicit RowFiller(std::vector<EpgGridCell>& cells) : cells(cells) {}

    void add(int start_minute, int end_minute, const EpgEvent* event)
    {
        cells.push_back(EpgGridCell{start_minute + 1, end_minute + 1, event});
        filled = end_minute;
    }

    void fill_to(int minute)
    {
        if (minute > filled)
        {
            add(filled, minute, nullptr);
        }
    }

    int filled = 0;

private:
    std::vector<EpgGridCell>& cells;
};

}

std::vector<EpgGridCell> place_epg_events(const EpgEventList& events, time_t window_start, int span_minutes)
{
    std::vector<EpgGridCell> cells;
    RowFiller row(cells);
    for (const EpgEvent& event : events)
    {
        const time_t start = event.start_time;
        const int end_minute = static_cast<int>(
            std::min<time_t>((start + event.duration - window_start) / 60, span_minutes));
        if (start < window_start)
        {
            if (row.filled != 0 || end_minute <= 0)
            {
                continue;
            }
            row.add(0, end_minute, &event);
            continue;
        }
        const int start_minute = static_cast<int>((start - window_start) / 60);
        if (start_minute < row.filled || start_minute >= end_minute)
        {
            continue;
        }
        row.fill_to(start_minute);
        row.add(start_minute, end_minute, &event);
    }
    row.fill_to(span_minutes);
    return cells;
}

Glib::ustring get_gap_text(const EpgGridCell& gap)
{
    return gap.right - gap.left <= 9 ? _("-") : _("Unknown program");
}

Glib::ustring get_programme_markup(const EpgEvent& event, bool show_time)
{
    Glib::ustring markup;
    if (show_time)
    {
        // One line: rows as low as the font allows; the ruler above shows where it ends.
        markup = get_time_text(convert_to_local_time(event.start_time), "<b>%H:%M</b> ");
    }
    return markup + encode_xml(event.get_title());
}

Glib::ustring get_programme_place(const EpgEvent& event, const Glib::ustring& channel_name)
{
    return channel_name + get_time_text(convert_to_local_time(event.start_time), ", %H:%M") +
           get_time_text(convert_to_local_time(event.get_end_time()), " - %H:%M");
}

Glib::ustring get_guide_day_text(time_t t)
{
    // TRANSLATORS: a day in the guide's header, a strftime format ("%-d": the day without a leading zero).
    return get_time_text(t, _("%a, %b %-d"));
}

Glib::ustring get_programme_tooltip(const EpgEvent& event)
{
    Glib::ustring text = event.get_title();
    const time_t start = convert_to_local_time(event.start_time);
    // TRANSLATORS: a programme's day, a strftime format ("%-d": the day without a leading zero).
    text += "\n" + get_time_text(start, _("%A, %-d %B")) + get_time_text(start, " (%H:%M");
    text += get_time_text(convert_to_local_time(event.get_end_time()), " - %H:%M)");
    const Glib::ustring subtitle = trim_string(event.get_subtitle());
    const Glib::ustring description = trim_string(event.get_description());
    if (!subtitle.empty())
    {
        text += "\n" + subtitle;
        if (!description.empty())
        {
            text += " - ";
        }
    }
    else if (!description.empty())
    {
        text += "\n";
    }
    return text + description;
}
