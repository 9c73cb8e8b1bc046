/*
 * Converts between grid columns and pixels from the channel column's width, the minute width and
 * the span.
 */
#include "ui/epg_grid_scale.h"

#include <algorithm>
#include <cmath>

EpgGridScale::EpgGridScale(int name_width, double minute_width, int span_minutes)
    : name_width(name_width), minute_width(minute_width), span_minutes(std::max(1, span_minutes))
{
}

// For 1000 pixels and 180 minutes, 5.5555... becomes 5.555, which ends the span at 999.
double EpgGridScale::fit_minute_width(int available, int span_minutes, double least)
{
    // Rounded down a little, so the last edge cannot round past the window.
    const double fitting = std::floor(double(available) / std::max(1, span_minutes) * 1000) / 1000;
    return std::max(least, fitting);
}

int EpgGridScale::x(int column) const
{
    if (column <= 0)
    {
        return 0;
    }
    // Columns past the span share its right edge. With a name width of 100 and minutes 2.5 wide,
    // column 4 lies at 100 + floor(7.5) = 107.
    return name_width + int(std::floor((std::min(column, span_minutes + 1) - 1) * minute_width));
}

double EpgGridScale::x_at(double column) const
{
    return name_width + (column - 1) * minute_width;
}

int EpgGridScale::column_at(double x) const
{
    const int minute = int(std::floor((x - name_width) / minute_width));
    return 1 + std::clamp(minute, 0, span_minutes);
}
