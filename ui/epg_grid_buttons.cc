// The guide's cells: the header, the channel, programme and gap buttons, and
// what a click on them does.

#include "ui/gtk_epg_widget.h"

#include "core/common.h"
#include "core/i18n.h"
#include "managers/core.h"
#include "ui/epg_grid_row.h"

#include <gtkmm/box.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/stock.h>

// The day once, over the channels, and a ruler of the hours and half hours
// of local time; a piece before the first mark stays blank.
void GtkEpgWidget::add_header(time_t window_start)
{
    header = std::make_unique<EpgGridRow>(*table, 0, scale);
    header->mark_now(now_column);
    Gtk::Label* day = Gtk::manage(new Gtk::Label(get_guide_day_text(window_start), 0.0, 0.5));
    day->set_padding(3, 0);
    header->put(*day, 0, 1);
    const int minutes = span_hours * 60;
    auto is_mark = [window_start](int minute) {
        const Glib::ustring text = get_time_text(window_start + 60 * minute, "%M");
        return text == "00" || text == "30";
    };
    for (int left = 0, right = 1; right <= minutes; right++)
    {
        if (right < minutes && !is_mark(right))
        {
            continue;
        }
        Gtk::Frame* frame = Gtk::manage(new Gtk::Frame());
        frame->set_shadow_type(Gtk::SHADOW_OUT);
        Gtk::Label* label = Gtk::manage(new Gtk::Label(
            is_mark(left) ? get_time_text(window_start + 60 * left, "%H:%M") : Glib::ustring(), 0.0, 0.5));
        label->set_ellipsize(Pango::ELLIPSIZE_END);
        frame->add(*label);
        header->put(*frame, 1 + left, 1 + right);
        left = right;
    }
}

Gtk::Widget& GtkEpgWidget::make_channel_button(const Channel& channel, unsigned int number,
                                               Gtk::RadioButton::Group& group)
{
    StreamManager& streams = core.get_stream_manager();
    Glib::ustring markup = Glib::ustring::compose("<b>%1</b>", encode_xml(channel.name));
    if (look.show_channel_number)
    {
        markup = Glib::ustring::compose("<i>%1.</i> ", number) + markup;
    }
    Gtk::RadioButton* button = Gtk::manage(new Gtk::RadioButton(group));
    button->set_mode(false);
    button->set_alignment(0.0, 0.5);
    Gtk::Label* label = Gtk::manage(new Gtk::Label());
    label->set_markup(markup);
    label->set_alignment(0.0, 0.5);
    label->set_padding(3, 0);
    if (limit_name_width(*label))
    {
        button->set_tooltip_text(strip_controls(channel.name));
    }
    const bool recording = streams.is_recording(channel);
    const bool selected = streams.has_display_stream() && streams.get_display_channel() == channel;
    button->set_active(selected);
    if (!recording && !selected)
    {
        // Most buttons: one widget fewer to make, size and draw.
        button->add(*label);
        connect_channel_button(*button, channel.channel_id);
        return *button;
    }
    Gtk::HBox* box = Gtk::manage(new Gtk::HBox());
    box->pack_start(*label, true, true);
    if (recording)
    {
        Gtk::Image* image = Gtk::manage(new Gtk::Image(Gtk::Stock::MEDIA_RECORD, Gtk::ICON_SIZE_BUTTON));
        image->set_alignment(1.0, 0.5);
        box->pack_end(*image, false, false);
    }
    if (selected)
    {
        Gtk::Image* image = Gtk::manage(new Gtk::Image(Gtk::Stock::MEDIA_PLAY, Gtk::ICON_SIZE_BUTTON));
        image->set_alignment(1.0, 0.5);
        box->pack_start(*image, false, false);
        box->reorder_child(*image, 0);
    }
    button->add(*box);
    connect_channel_button(*button, channel.channel_id);
    return *button;
}

void GtkEpgWidget::connect_channel_button(Gtk::RadioButton& radio, guint channel_id)
{
    Gtk::RadioButton* button = &radio;
    button->signal_toggled().connect([this, button, channel_id]() {
        if (button->get_active())
        {
            // Asked for, not done here: showing it rebuilds the grid.
            core.get_events().post(EventKind::DISPLAY_REQUESTED, channel_id);
        }
    });
    // Lambdas, not slots of this widget: a slot of a trackable object is
    // listed with it, and dropping thousands of buttons at each rebuild then
    // costs a search of that list for every one.
    button->signal_button_press_event().connect(
        [this, channel_id](GdkEventButton* event) { return on_channel_button_press(event, channel_id); }, false);
    // Before the radio button's own handler, which leaves an active button
    // active and says nothing: what it was is still to be seen here.
    button->signal_clicked().connect(
        [this, button, channel_id]() {
            if (button->get_active())
            {
                current_channel_clicked(channel_id);
            }
        },
        false);
}

bool GtkEpgWidget::limit_name_width(Gtk::Label& label)
{
    // An ellipsizing label asks for the width of three characters only, so
    // the text's own width is asked for, up to the limit.
    const Pango::FontMetrics metrics = label.get_pango_context()->get_metrics(label.get_style()->get_font());
    const int most = NAME_WIDTH_CHARACTERS * metrics.get_approximate_char_width() / PANGO_SCALE;
    int width = 0;
    int height = 0;
    label.get_layout()->get_pixel_size(width, height);
    if (width <= most)
    {
        return false;
    }
    label.set_ellipsize(Pango::ELLIPSIZE_END);
    int x_padding = 0;
    int y_padding = 0;
    label.get_padding(x_padding, y_padding);
    label.set_size_request(most + 2 * x_padding, -1);
    return true;
}

bool GtkEpgWidget::on_channel_button_press(GdkEventButton* event, guint channel_id)
{
    if (event->button == 3 && event->type == GDK_BUTTON_PRESS)
    {
        core.get_device_manager().check_frontend();
        Channel& channel = core.get_channel_manager().get_channel_by_id(channel_id);
        if (core.get_stream_manager().is_recording(channel))
        {
            core.get_stream_manager().stop_recording(channel);
        }
        else
        {
            core.get_stream_manager().start_recording(channel);
        }
        core.get_events().post(EventKind::STATE_CHANGED);
        schedule_rebuild(0);
    }
    return false;
}

Gtk::Widget& GtkEpgWidget::make_gap_button(const Glib::ustring& text)
{
    Gtk::Button* button = Gtk::manage(new Gtk::Button(text));
    button->set_sensitive(false);
    if (Gtk::Label* label = dynamic_cast<Gtk::Label*>(button->get_child()))
    {
        label->set_ellipsize(Pango::ELLIPSIZE_END);
    }
    return *button;
}

Gtk::Widget& GtkEpgWidget::make_programme_content(const Glib::ustring& markup, bool scheduled)
{
    Gtk::Label* label = Gtk::manage(new Gtk::Label());
    label->set_markup(markup);
    label->set_alignment(0.0, 0.5);
    // Every minute is as wide as any other: a title cannot widen its programme.
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    if (!scheduled)
    {
        // Most buttons: one widget fewer to make, size and draw.
        return *label;
    }
    Gtk::HBox* box = Gtk::manage(new Gtk::HBox());
    box->pack_start(*label, true, true);
    box->pack_end(*Gtk::manage(new Gtk::Image(Gtk::Stock::MEDIA_RECORD, Gtk::ICON_SIZE_BUTTON)), false, false);
    return *box;
}

Gtk::Widget& GtkEpgWidget::make_programme_button(const EpgEvent& event, const Glib::ustring& channel_name)
{
    Gtk::Button* button = Gtk::manage(new Gtk::Button());
    button->add(make_programme_content(get_programme_markup(event, look.show_epg_time),
                                       core.get_scheduled_recording_manager().is_scheduled(event)));
    if (look.show_epg_tooltips)
    {
        button->set_tooltip_text(strip_controls(get_programme_tooltip(event), true));
    }
    if (accessible)
    {
        // The title alone repeats along a row and down the guide.
        button->get_accessible()->set_description(get_programme_place(event, channel_name));
    }
    // Each button holds its own copy of the event, valid whatever the store does.
    std::shared_ptr<const EpgEvent> own = std::make_shared<const EpgEvent>(event);
    button->signal_clicked().connect([this, own]() { on_programme_clicked(*own); });
    button->signal_button_press_event().connect(
        [this, own](GdkEventButton* press) { return on_programme_button_press(press, *own); }, false);
    return *button;
}

void GtkEpgWidget::on_programme_clicked(const EpgEvent& clicked)
{
    // A copy of our own: the dialog runs a main loop, and the button and its
    // bound event may go while it does.
    const EpgEvent event = clicked;
    dialog_open = true;
    try
    {
        event_clicked(event);
    }
    catch (...)
    {
        dialog_open = false;
        throw;
    }
    dialog_open = false;
    schedule_rebuild(0);
}

bool GtkEpgWidget::on_programme_button_press(GdkEventButton* button, const EpgEvent& event)
{
    if (button->button == 3 && button->type == GDK_BUTTON_PRESS)
    {
        ScheduledRecordingManager& recordings = core.get_scheduled_recording_manager();
        if (recordings.is_scheduled(event))
        {
            recordings.remove_scheduled_recording(event);
        }
        else
        {
            recordings.add_scheduled_recording(event);
        }
        schedule_rebuild(0);
        core.get_events().post(EventKind::STATE_CHANGED);
    }
    return false;
}
