/*
 * Paints the whole video window black, then writes up to two lines of centred text over it, the
 * name in white and the note in grey below. Both go through one helper, whose returned height
 * tells where the second line may start.
 */
#include "ui/no_picture_view.h"

#include <algorithm>
#include <cairomm/context.h>
#include <pangomm/layout.h>

namespace {

// Centred horizontally at height y; returns the text's height.
int show_centred(const Cairo::RefPtr<Cairo::Context>& cairo, Gtk::DrawingArea& area, const Glib::ustring& text,
                 const Pango::FontDescription& font, int width, int y)
{
    Glib::RefPtr<Pango::Layout> layout = area.create_pango_layout(text);
    layout->set_font_description(font);
    // Pango counts in fractions of a pixel, hence the scale. Both the centring and the ellipsis
    // need this width.
    layout->set_width(width * Pango::SCALE);
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    layout->set_alignment(Pango::ALIGN_CENTER);
    int text_width = 0;
    int text_height = 0;
    layout->get_pixel_size(text_width, text_height);
    cairo->move_to(0, y);
    layout->show_in_cairo_context(cairo);
    return text_height;
}

}

void paint_no_picture(Gtk::DrawingArea& area, const Glib::ustring& name, const Glib::ustring& note)
{
    Glib::RefPtr<Gdk::Window> window = area.get_window();
    // There is no window to draw on until the area is realized.
    if (!window)
    {
        return;
    }
    const Gtk::Allocation allocation = area.get_allocation();
    const int width = allocation.get_width();
    const int height = allocation.get_height();
    Cairo::RefPtr<Cairo::Context> cairo = window->create_cairo_context();
    cairo->set_source_rgb(0, 0, 0);
    cairo->paint();
    if (name.empty() || width < 1 || height < 1)
    {
        return;
    }
    // Sizes follow the picture, so the name reads the same small and full screen.
    Pango::FontDescription name_font("Sans Bold");
    // A picture 480 pixels high gives a name of 40 and a note of 17; the lower bounds keep both
    // legible in a small one.
    name_font.set_absolute_size(std::max(12, height / 12) * Pango::SCALE);
    Pango::FontDescription note_font("Sans");
    note_font.set_absolute_size(std::max(9, height / 28) * Pango::SCALE);
    const int top = height * 2 / 5;
    cairo->set_source_rgb(1, 1, 1);
    const int name_height = show_centred(cairo, area, name, name_font, width, top);
    cairo->set_source_rgb(0.6, 0.6, 0.6);
    // At that height the name starts at 192, and the note 12 pixels below its end.
    show_centred(cairo, area, note, note_font, width, top + name_height + height / 40);
}
