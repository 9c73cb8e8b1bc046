#include "ui/gtk_epg_widget.h"

#include "core/common.h"
#include "core/i18n.h"
#include "managers/core.h"
#include "ui/epg_grid_row.h"
#include "ui/widget_tree.h"
#include "ui/widgets.h"

#include <atk/atk.h>
#include <gdk/gdk.h>
#include <gtkmm/box.h>
#include <gtkmm/frame.h>
#include <gtkmm/image.h>
#include <gtkmm/stock.h>

namespace {

// While the guide is collected, updates come every second: a grid rebuilt
// that often loses its tooltips and the clicks in flight.
const unsigned int update_interval_ms = 3000;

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
    for (Gtk::Adjustment* adjustment : {get_hadjustment(), get_vadjustment()})
    {
        if (adjustment != nullptr)
        {
            connections.push_back(adjustment->signal_value_changed().connect([this]() { build_visible(); }));
        }
    }
    // A row that takes the keyboard's focus comes into view, and with it its programmes.
    if (table != nullptr && get_vadjustment() != nullptr)
    {
        table->set_focus_vadjustment(*get_vadjustment());
    }
    // The minutes share out the view's width: a new width is a new scale; a
    // taller view shows more rows.
    if (Gtk::Widget* view = get_child())
    {
        connections.push_back(view->signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
            if (!rows.empty() && allocation.get_width() != fitted_width)
            {
                schedule_rebuild(0);
            }
            else
            {
                build_visible();
            }
        }));
    }
}

GtkEpgWidget::~GtkEpgWidget()
{
    for (sigc::connection& connection : connections)
    {
        connection.disconnect();
    }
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
        // The cells have their styles, and so their sizes, once back in the window.
        lay_out();
    }
    if (horizontal)
    {
        horizontal->set_value(x);
    }
    if (vertical)
    {
        vertical->set_value(y);
    }
    build_visible();
}

std::vector<const EpgGridRow*> GtkEpgWidget::get_rows() const
{
    std::vector<const EpgGridRow*> all;
    if (header)
    {
        all.push_back(header.get());
    }
    for (const ChannelRow& row : rows)
    {
        all.push_back(row.row.get());
    }
    return all;
}

void GtkEpgWidget::fill()
{
    // Deleted in place, innermost widgets first: removing a row first,
    // destroying its C object, or deleting only its outer widget leaks a
    // little of every widget (measured), which thousands of rebuilds add up.
    header.reset();
    rows.clear();
    row_height = 0;
    for (Gtk::Widget* child : table->get_children())
    {
        delete_widget_tree(child);
    }
    Configuration& configuration = core.get_configuration();
    span_hours = std::max(1, configuration.get_int("epg_span_hours"));
    if (button_now != nullptr)
    {
        button_now->set_sensitive(offset != 0);
    }
    ChannelList& channels = core.get_channel_manager().get_channels();
    table->resize(channels.size() + 1, 1);
    const time_t window_start = (time(nullptr) + offset) / 60 * 60;
    guide_window_start = convert_to_utc_time(window_start);
    now_column = 1 + (time(nullptr) - window_start) / 60.0;
    scale = EpgGridScale(0, 1, span_hours * 60);
    look.show_channel_number = configuration.get_boolean("show_channel_number");
    look.show_epg_time = configuration.get_boolean("show_epg_time");
    look.show_epg_tooltips = configuration.get_boolean("show_epg_tooltips");
    if (configuration.get_boolean("show_epg_header"))
    {
        add_header(window_start);
    }
    const int page = spin_button_page != nullptr && spin_button_page->get_visible()
                         ? spin_button_page->get_value_as_int() : 1;
    const unsigned int page_size = std::max(1, configuration.get_int("epg_page_size"));
    const unsigned int first = page_size * (page - 1);
    const unsigned int last = std::min<size_t>(channels.size(), page_size * page);
    rows.reserve(last > first ? last - first : 0);
    Gtk::RadioButton::Group group;
    no_channel.reset(new Gtk::RadioButton(group));
    no_channel->set_active(true);
    for (unsigned int i = first; i < last; i++)
    {
        add_channel_row(channels[i], i + 1, group);
    }
}

// The scale from what the cells need: the channel column as wide as its
// widest name, every minute as wide as the view allows down to a readable
// least, every row as low as its font allows.
void GtkEpgWidget::lay_out()
{
    int name_width = 0;
    for (const EpgGridRow* row : get_rows())
    {
        for (const EpgGridRow::Cell& cell : row->get_cells())
        {
            if (cell.left == 0)
            {
                name_width = std::max(name_width, cell.widget->size_request().width);
            }
        }
    }
    Gtk::Widget* view = get_child();
    fitted_width = view != nullptr ? view->get_allocation().get_width() : 0;
    const int span_minutes = span_hours * 60;
    scale = EpgGridScale(name_width,
                         EpgGridScale::fit_minute_width(fitted_width - name_width, span_minutes,
                                                        get_least_minute_width()),
                         span_minutes);
    if (header)
    {
        header->set_height(header->get_natural_height());
        blank_narrow_marks();
    }
    row_height = rows.empty() ? 0 : get_row_height(*rows.front().row);
    for (ChannelRow& row : rows)
    {
        row.row->set_height(row_height);
    }
}

// A piece of the ruler too narrow for its whole time (the last minutes of
// the window) shows none: an ellipsis there would still run over its end.
void GtkEpgWidget::blank_narrow_marks()
{
    for (const EpgGridRow::Cell& cell : header->get_cells())
    {
        Gtk::Frame* frame = dynamic_cast<Gtk::Frame*>(cell.widget);
        Gtk::Label* label = frame != nullptr ? dynamic_cast<Gtk::Label*>(frame->get_child()) : nullptr;
        if (label == nullptr)
        {
            continue;
        }
        int width = 0;
        int height = 0;
        label->create_pango_layout(label->get_text())->get_pixel_size(width, height);
        const int room = scale.x(cell.right) - scale.x(cell.left) -
                         2 * (int(frame->get_border_width()) + frame->get_style()->get_xthickness());
        if (width > room)
        {
            label->set_text(Glib::ustring());
        }
    }
}

// A half hour holds a start time and the beginning of a title.
double GtkEpgWidget::get_least_minute_width()
{
    const Pango::FontMetrics metrics = get_pango_context()->get_metrics(get_style()->get_font());
    return 14.0 * metrics.get_approximate_char_width() / PANGO_SCALE / 30;
}

// The tallest of the channel buttons and of a programme button with its
// record image, which the row may not have made yet.
int GtkEpgWidget::get_row_height(EpgGridRow& first)
{
    Gtk::Button& probe = *Gtk::manage(new Gtk::Button());
    probe.add(make_programme_content("<b>00:00</b> Xg", true));
    int height = first.measure_height(probe);
    delete_widget_tree(&probe);
    for (const ChannelRow& row : rows)
    {
        height = std::max(height, row.row->get_natural_height());
    }
    return height;
}

// Makes the cells in the view; the others wait for the view to come to them.
// A scroll makes what it brings into view before the view is drawn, so
// nothing is made ahead.
void GtkEpgWidget::build_visible()
{
    if (rows.empty() || row_height <= 0)
    {
        return;
    }
    Gtk::Adjustment* horizontal = get_hadjustment();
    Gtk::Adjustment* vertical = get_vadjustment();
    const Gtk::Allocation own = get_allocation();
    const double width = horizontal && horizontal->get_page_size() > 1 ? horizontal->get_page_size()
                                                                        : own.get_width();
    const double height = vertical && vertical->get_page_size() > 1 ? vertical->get_page_size() : own.get_height();
    const double left = horizontal ? horizontal->get_value() : 0;
    const double right = left + width;
    const double top = (vertical ? vertical->get_value() : 0) - (header ? header->get_height() : 0);
    const int first = std::max(0, int(top / row_height));
    const int last = std::min<int>(rows.size(), int((top + height) / row_height) + 1);
    for (int r = first; r < last; r++)
    {
        ChannelRow& row = rows[r];
        if (!row.placed)
        {
            place(row);
        }
        for (size_t i = 0; i < row.cells.size(); i++)
        {
            if (!row.built[i] && scale.x(row.cells[i].right) > left && scale.x(row.cells[i].left) < right)
            {
                build_cell(row, i);
            }
        }
    }
}

void GtkEpgWidget::build_cell(ChannelRow& row, size_t index)
{
    const EpgGridCell& cell = row.cells[index];
    Gtk::Widget& button = cell.event != nullptr ? make_programme_button(*cell.event, row.channel_name)
                                                : make_gap_button(get_gap_text(cell));
    row.row->put(button, cell.left, cell.right);
    button.show_all();
    row.built[index] = true;
}

void GtkEpgWidget::add_channel_row(const Channel& channel, unsigned int number, Gtk::RadioButton::Group& group)
{
    const int top = (header ? 1 : 0) + rows.size();
    rows.push_back(ChannelRow{std::make_unique<EpgGridRow>(*table, top, scale), channel.name, channel.channel_id,
                                      false, {}, {}, {}});
    ChannelRow& row = rows.back();
    row.row->mark_now(now_column);
    row.row->put(make_channel_button(channel, number, group), 0, 1);
}

// The row's programmes, read when the view first comes near it.
void GtkEpgWidget::place(ChannelRow& row)
{
    row.placed = true;
    const int span_minutes = span_hours * 60;
    const Channel* channel = core.get_channel_manager().find_channel(row.channel_id);
    if (programmes_hidden || channel == nullptr)
    {
        row.cells.push_back(EpgGridCell{1, span_minutes + 1, nullptr});
    }
    else
    {
        // A locked copy: EPG threads keep filing events meanwhile.
        row.events = channel->epg_events.get_list(guide_window_start, guide_window_start + span_hours * 3600);
        row.cells = place_epg_events(row.events, guide_window_start, span_minutes);
    }
    row.built.assign(row.cells.size(), false);
}
