/*
 * Builds a non-modal report window once and refills it on demand. The constructor stacks a wrapped
 * heading over a read-only, scrolling text; show_report splits its lines between the two and
 * raises the window. Any response only hides it, so the same object can show the next report.
 */
#include "ui/auto_record_report.h"

#include "core/i18n.h"

#include <atkmm/object.h>
#include <gtkmm/stock.h>

AutoRecordReport::AutoRecordReport(Gtk::Window& parent) : Gtk::Dialog(_("Automatic Recording"), parent, false)
{
    // Room for a few dozen wrapped lines; more scroll.
    set_default_size(640, 420);
    heading.set_alignment(0.0, 0.5);
    heading.set_line_wrap(true);
    // GTK 2 wraps a label at its requested width, not at the window's; 600 fits inside the default
    // 640 with the borders.
    heading.set_size_request(600, -1);
    text_view.set_editable(false);
    text_view.set_cursor_visible(false);
    text_view.set_wrap_mode(Gtk::WRAP_WORD);
    text_view.set_pixels_below_lines(4);
    text_view.set_left_margin(4);
    text_view.set_right_margin(4);
    text_view.get_accessible()->set_description(_("Skipped programmes"));
    scrolled.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scrolled.set_shadow_type(Gtk::SHADOW_IN);
    scrolled.add(text_view);
    Gtk::VBox* content = get_vbox();
    content->set_spacing(6);
    content->set_border_width(6);
    content->pack_start(heading, false, false);
    content->pack_start(scrolled, true, true);
    add_button(Gtk::Stock::CLOSE, Gtk::RESPONSE_CLOSE);
    set_default_response(Gtk::RESPONSE_CLOSE);
    show_all_children();
}

void AutoRecordReport::show_report(const std::vector<Glib::ustring>& lines)
{
    heading.set_text(lines.empty() ? Glib::ustring() : lines.front());
    Glib::ustring text;
    for (size_t i = 1; i < lines.size(); ++i)
    {
        // The heading took index 0, so the lines H, A, B give the text "A\nB" with no newline at
        // either end. An empty list clears both heading and text.
        text += (i > 1 ? "\n" : "") + lines[i];
    }
    text_view.get_buffer()->set_text(text);
    present();
}

void AutoRecordReport::on_response(int)
{
    hide();
}
