#ifndef QUIVA_UI_EPG_GRID_SCALE_H
#define QUIVA_UI_EPG_GRID_SCALE_H

// The guide's time scale: the channel column, then every minute of the
// window equally wide, so that a time is at one x in every row and the
// ruler. Columns as the grid counts them: 0 is the channel column, 1 + m is
// minute m of the window. Plain arithmetic, any thread.
class EpgGridScale
{
public:
    EpgGridScale() = default;
    EpgGridScale(int name_width, double minute_width, int span_minutes);

    // The widest a minute may be so that the span fills available pixels
    // beside the channel column, but never narrower than least.
    static double fit_minute_width(int available, int span_minutes, double least);

    // The left edge of a column in pixels; whole pixels, so that cells that
    // meet at a column meet at one pixel.
    int x(int column) const;
    // Where a fractional column lies (the now line).
    double x_at(double column) const;
    // The first minute column whose cell reaches past x, clamped to the span.
    int column_at(double x) const;
    int get_width() const { return x(span_minutes + 1); }
    int get_name_width() const { return name_width; }
    int get_span_minutes() const { return span_minutes; }

private:
    int name_width = 0;
    double minute_width = 1;
    int span_minutes = 60;
};

#endif
