#include "ui/gtk_epg_widget.h"

#include "core/common.h"
#include "core/i18n.h"
#include "managers/core.h"
#include "ui/epg_grid_columns.h"
#include "ui/epg_grid_layout.h"
#include "ui/epg_now_line.h"
#include "ui/widget_tree.h"
#include "ui/widgets.h"

#include <atk/atk.h>
#include <gdk/gdk.h>
#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/stock.h>

namespace {

// While the guide is collected, updates come every second: a grid rebuilt
// that often loses its tooltips and the clicks in flight.
const unsigned int update_interval_ms = 3000;
// Programmes share out the width the window gives the guide.
const Gtk::AttachOptions programme_options = Gtk::EXPAND | Gtk::FILL;

// Takes the table out of the window while it is refilled: there, every
// button deleted or attached would update GDK's regions of its siblings at
// once; out of it, nothing touches a window until the new page goes back.
class OffWindow
{
public:
    OffWindow(Gtk::Widget& widget, Glib::RefPtr<Gdk::Window> window)
        : widget(widget), holder(widget.get_parent()), window(std::move(window))
    {
        this->window->freeze_updates();
        widget.reference();
        holder->remove(widget);
    }

    ~OffWindow()
    {
        widget.show_all();
        holder->add(widget);
        widget.unreference();
        window->thaw_updates();
    }

    OffWindow(const OffWindow&) = delete;
    OffWindow& operator=(const OffWindow&) = delete;

private:
    Gtk::Widget& widget;
    Gtk::Container* holder;
    Glib::RefPtr<Gdk::Window> window;
};

}

GtkEpgWidget::GtkEpgWidget(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Core& core)
    : Gtk::ScrolledWindow(cobject), builder(builder),
      accessible(!ATK_IS_NO_OP_OBJECT(gtk_widget_get_accessible(GTK_WIDGET(cobject)))), core(core),
      spin_button_page(nullptr), label_page(nullptr), table(nullptr), button_now(nullptr), offset(0),
      span_hours(core.get_configuration().get_int("epg_span_hours")), last_rebuild_time(0), rebuild_source(0),
      dialog_open(false), programmes_hidden(core.get_options().disable_epg)
{
    builder->get_widget("spin_button_epg_page", spin_button_page);
    builder->get_widget("label_epg_page", label_page);
    builder->get_widget("table_epg", table);
    builder->get_widget("button_epg_now", button_now);
    struct Mover { const char* name; int seconds; };
    const Mover movers[] = {
        {"button_epg_previous_day", -86400},
        {"button_epg_next_day", 86400},
        {"button_epg_previous", 0},
        {"button_epg_next", 0},
    };
    for (const Mover& mover : movers)
    {
        Gtk::Button* button = nullptr;
        builder->get_widget(mover.name, button);
        if (button == nullptr)
        {
            continue;
        }
        const Glib::ustring name = mover.name;
        const int seconds = mover.seconds;
        button->signal_clicked().connect([this, name, seconds]() {
            // The hour buttons move by the span of the moment.
            const int step = span_hours * 3600;
            move(name == "button_epg_previous" ? -step : name == "button_epg_next" ? step : seconds);
        });
    }
    if (button_now != nullptr)
    {
        button_now->signal_clicked().connect([this]() { move(-offset); });
    }
    if (spin_button_page != nullptr)
    {
        spin_button_page->signal_value_changed().connect([this]() { schedule_rebuild(0); });
    }
}

GtkEpgWidget::~GtkEpgWidget()
{
    if (rebuild_source != 0)
    {
        g_source_remove(rebuild_source);
    }
}

void GtkEpgWidget::move(int seconds)
{
    offset += seconds;
    update_page_controls();
    schedule_rebuild(0);
}

void GtkEpgWidget::update()
{
    g_debug("Updating EPG");
    update_page_controls();
    const time_t now = time(nullptr);
    const time_t since = now - last_rebuild_time;
    const unsigned int delay = since * 1000 >= update_interval_ms ? 0 : update_interval_ms - since * 1000;
    schedule_rebuild(delay);
    g_debug("EPG update complete");
}

void GtkEpgWidget::update_page_controls()
{
    const int page_size = core.get_configuration().get_int("epg_page_size");
    if (page_size == 0 || spin_button_page == nullptr || label_page == nullptr)
    {
        return;
    }
    const int channels = static_cast<int>(core.get_channel_manager().get_channels().size());
    const int pages = channels > 0 ? (channels - 1) / page_size + 1 : 1;
    double lower = 0, upper = 0;
    spin_button_page->get_range(lower, upper);
    if (static_cast<int>(upper) != pages)
    {
        spin_button_page->set_range(1, pages);
    }
    spin_button_page->set_visible(pages > 1);
    label_page->set_visible(pages > 1);
}

// Rebuilding from a timeout, never inside a handler of one of the grid's
// own buttons, which the rebuild destroys.
void GtkEpgWidget::schedule_rebuild(unsigned int delay_ms)
{
    if (rebuild_source != 0)
    {
        if (delay_ms != 0)
        {
            return;
        }
        g_source_remove(rebuild_source);
    }
    rebuild_source = gdk_threads_add_timeout(delay_ms, &GtkEpgWidget::on_rebuild_timeout, this);
}

int GtkEpgWidget::on_rebuild_timeout(void* data)
{
    GtkEpgWidget& widget = *static_cast<GtkEpgWidget*>(data);
    widget.rebuild_source = 0;
    if (widget.dialog_open)
    {
        widget.schedule_rebuild(update_interval_ms);
        return FALSE;
    }
    try
    {
        widget.rebuild();
    }
    catch (...)
    {
        widget.core.get_events().post_current_error();
    }
    return FALSE;
}

void GtkEpgWidget::rebuild()
{
    last_rebuild_time = time(nullptr);
    Gtk::Adjustment* horizontal = get_hadjustment();
    Gtk::Adjustment* vertical = get_vadjustment();
    const double x = horizontal ? horizontal->get_value() : 0;
    const double y = vertical ? vertical->get_value() : 0;
    Glib::RefPtr<Gdk::Window> window = get_window();
    if (window && table != nullptr && table->get_parent() != nullptr)
    {
        {
            OffWindow off_window(*table, window);
            fill();
        }
        // The cells have their styles once back in the window.
        columns->line_up();
        columns.reset();
    }
    if (horizontal)
    {
        horizontal->set_value(x);
    }
    if (vertical)
    {
        vertical->set_value(y);
    }
}

void GtkEpgWidget::fill()
{
    // Deleted in place, innermost widgets first: removing a row first,
    // destroying its C object, or deleting only its outer widget leaks a
    // little of every widget (measured), which thousands of rebuilds add up.
    for (Gtk::Widget* child : table->get_children())
    {
        delete_widget_tree(child);
    }
    rows.clear();
    Configuration& configuration = core.get_configuration();
    span_hours = std::max(1, configuration.get_int("epg_span_hours"));
    if (button_now != nullptr)
    {
        button_now->set_sensitive(offset != 0);
    }
    ChannelList& channels = core.get_channel_manager().get_channels();
    table->resize(channels.size() + 1, 1);
    columns.reset(new EpgGridColumns(span_hours * 60 + 1));
    const time_t window_start = (time(nullptr) + offset) / 60 * 60;
    const bool header = configuration.get_boolean("show_epg_header");
    now_column = 1 + (time(nullptr) - window_start) / 60.0;
    look.show_channel_number = configuration.get_boolean("show_channel_number");
    look.show_epg_time = configuration.get_boolean("show_epg_time");
    look.show_epg_tooltips = configuration.get_boolean("show_epg_tooltips");
    if (header)
    {
        add_header(window_start, span_hours);
    }
    const int page = spin_button_page != nullptr && spin_button_page->get_visible()
                         ? spin_button_page->get_value_as_int() : 1;
    const unsigned int page_size = std::max(1, configuration.get_int("epg_page_size"));
    const unsigned int first = page_size * (page - 1);
    const unsigned int last = std::min<size_t>(channels.size(), page_size * page);
    Gtk::RadioButton::Group group;
    no_channel.reset(new Gtk::RadioButton(group));
    no_channel->set_active(true);
    for (unsigned int i = first; i < last; i++)
    {
        add_channel_row(channels[i], i + 1, add_row((header ? 1 : 0) + i - first),
                        convert_to_utc_time(window_start), span_hours, group);
    }
}

// A row in a window of its own. Each button has an input window, and GDK
// recomputes the regions of all its sibling windows whenever one is created,
// moved, shown or destroyed: in one window for the whole grid that was
// thousands of siblings for each of thousands of buttons.
Gtk::Table& GtkEpgWidget::add_row(int top)
{
    Gtk::EventBox* box = Gtk::manage(new Gtk::EventBox());
    Gtk::Table* row = Gtk::manage(new Gtk::Table(1, span_hours * 60 + 1));
    box->add(*row);
    table->attach(*box, 0, 1, top, top + 1, Gtk::EXPAND | Gtk::FILL, Gtk::FILL, 0, 0);
    rows.push_back(row);
    mark_now(*box, *row, now_column);
    return *row;
}

// The day once, over the channels, and a ruler of the hours and half hours
// of local time; a piece before the first mark stays blank.
void GtkEpgWidget::add_header(time_t window_start, int span_hours)
{
    Gtk::Table& row = add_row(0);
    Gtk::Label* day = Gtk::manage(new Gtk::Label(get_guide_day_text(window_start), 0.0, 0.5));
    day->set_padding(3, 0);
    columns->add(row, *day, 0, 1, Gtk::FILL);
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
        columns->add(row, *frame, 1 + left, 1 + right, Gtk::EXPAND | Gtk::FILL);
        left = right;
    }
}

void GtkEpgWidget::add_channel_row(const Channel& channel, unsigned int number, Gtk::Table& row, time_t window_start,
                                   int span_hours, Gtk::RadioButton::Group& group)
{
    add_channel_button(channel, number, row, group);
    if (programmes_hidden)
    {
        add_gap_button(_("Unknown program"), 1, span_hours * 60 + 1, row);
        return;
    }
    add_programmes(channel, row, window_start, span_hours);
}

void GtkEpgWidget::add_channel_button(const Channel& channel, unsigned int number, Gtk::Table& row,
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
    Gtk::HBox* box = Gtk::manage(new Gtk::HBox());
    Gtk::Label* label = Gtk::manage(new Gtk::Label());
    label->set_markup(markup);
    label->set_alignment(0.0, 0.5);
    label->set_padding(3, 0);
    if (limit_name_width(*label))
    {
        button->set_tooltip_text(strip_controls(channel.name));
    }
    box->pack_start(*label, true, true);
    if (streams.is_recording(channel))
    {
        Gtk::Image* image = Gtk::manage(new Gtk::Image(Gtk::Stock::MEDIA_RECORD, Gtk::ICON_SIZE_BUTTON));
        image->set_alignment(1.0, 0.5);
        box->pack_end(*image, false, false);
    }
    const bool selected = streams.has_display_stream() && streams.get_display_channel() == channel;
    if (selected)
    {
        Gtk::Image* image = Gtk::manage(new Gtk::Image(Gtk::Stock::MEDIA_PLAY, Gtk::ICON_SIZE_BUTTON));
        image->set_alignment(1.0, 0.5);
        box->pack_start(*image, false, false);
        box->reorder_child(*image, 0);
    }
    button->set_active(selected);
    button->add(*box);
    const guint channel_id = channel.channel_id;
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
    columns->add(row, *button, 0, 1, Gtk::FILL);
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

void GtkEpgWidget::add_programmes(const Channel& channel, Gtk::Table& row, time_t window_start, int span_hours)
{
    // A locked copy: EPG threads keep filing events meanwhile.
    const EpgEventList events = channel.epg_events.get_list(window_start, window_start + span_hours * 3600);
    bool first = true;
    for (const EpgGridCell& cell : place_epg_events(events, window_start, span_hours * 60))
    {
        if (cell.event == nullptr)
        {
            add_gap_button(get_gap_text(cell), cell.left, cell.right, row);
            continue;
        }
        add_programme_button(*cell.event, channel.name, cell.left, cell.right, row, !first);
        first = false;
    }
}

void GtkEpgWidget::add_gap_button(const Glib::ustring& text, int left, int right, Gtk::Table& row)
{
    Gtk::Button* button = Gtk::manage(new Gtk::Button(text));
    button->set_sensitive(false);
    if (Gtk::Label* label = dynamic_cast<Gtk::Label*>(button->get_child()))
    {
        label->set_ellipsize(Pango::ELLIPSIZE_END);
    }
    columns->add(row, *button, left, right, programme_options);
}

void GtkEpgWidget::add_programme_button(const EpgEvent& event, const Glib::ustring& channel_name, int left,
                                        int right, Gtk::Table& row, bool ellipsize)
{
    Gtk::Button* button = Gtk::manage(new Gtk::Button());
    Gtk::HBox* box = Gtk::manage(new Gtk::HBox());
    Gtk::Label* label = Gtk::manage(new Gtk::Label());
    label->set_markup(get_programme_markup(event, look.show_epg_time));
    label->set_alignment(0.0, 0.5);
    if (ellipsize)
    {
        label->set_ellipsize(Pango::ELLIPSIZE_END);
    }
    box->pack_start(*label, true, true);
    if (core.get_scheduled_recording_manager().is_scheduled(event))
    {
        box->pack_end(*Gtk::manage(new Gtk::Image(Gtk::Stock::MEDIA_RECORD, Gtk::ICON_SIZE_BUTTON)), false, false);
    }
    button->add(*box);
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
    columns->add(row, *button, left, right, programme_options);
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
