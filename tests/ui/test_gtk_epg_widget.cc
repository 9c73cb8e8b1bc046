#include "core/common.h"
#include "managers/core.h"
#include "tests/support/database_test_support.h"
#include "ui/epg_grid_row.h"
#include "ui/gtk_epg_widget.h"
#include "ui/widgets.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/main.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>
#include <algorithm>
#include <gtkmm/frame.h>
#include <map>
#include <regex>

// The guide grid of the real UI file, over channels of a core's channel
// manager.

namespace {

class EpgWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_ui";
        static char* args[] = {name, nullptr};
        static char** argv = args;
        static Gtk::Main kit(argc, argv);
        core.reset(new Core(Options(), folder.file("quiva.db")));
        Configuration& configuration = core->get_configuration();
        configuration.set_int("epg_span_hours", 3);
        configuration.set_int("epg_page_size", 20);
        configuration.set_boolean("show_epg_header", false);
        builder = Gtk::Builder::create_from_file(QUIVA_SOURCE_DIR "/glade/quiva.ui");
        widget = &require_derived_widget<GtkEpgWidget>(builder, "scrolled_window_epg", *core);
        builder->get_widget("window_main", window);
        window->show();
        pump();
    }

    void TearDown() override
    {
        delete window;
    }

    static void pump()
    {
        while (Gtk::Main::events_pending())
        {
            Gtk::Main::iteration(false);
        }
    }

    // The X server resizes the window in its own time; the grid then fits
    // its scale to the new width from the main loop.
    void resize(int width, int height)
    {
        window->resize(width, height);
        const Gtk::Requisition least = window->size_request();
        const int expected_width = std::max(width, least.width);
        const int expected_height = std::max(height, least.height);
        for (int i = 0; i < 500 && (window->get_allocation().get_width() != expected_width ||
                                    window->get_allocation().get_height() != expected_height);
             i++)
        {
            g_usleep(10000);
            pump();
        }
        pump();
    }

    void add_channels(unsigned int count, bool with_programme)
    {
        for (unsigned int i = 1; i <= count; i++)
        {
            Channel channel;
            channel.channel_id = i;
            channel.name = "Channel " + std::to_string(i);
            core->get_channel_manager().add_channel(channel);
        }
        if (with_programme)
        {
            EpgEvent event;
            event.event_id = 1;
            event.channel_id = 1;
            event.start_time = convert_now_to_guide_time() + 1800;
            event.duration = 5400;
            core->get_channel_manager().get_channels().front().epg_events.add(event);
        }
    }

    static time_t convert_now_to_guide_time();

    struct Cell
    {
        int left;
        int right;
        Gtk::Allocation allocation;
        Gtk::Widget* widget;
    };

    // Each row's cells, left to right, the header's first when shown.
    std::vector<std::vector<Cell>> rows()
    {
        std::vector<std::vector<Cell>> rows;
        for (const EpgGridRow* row : widget->get_rows())
        {
            rows.emplace_back();
            for (const EpgGridRow::Cell& cell : row->get_cells())
            {
                rows.back().push_back(Cell{cell.left, cell.right, cell.widget->get_allocation(), cell.widget});
            }
            std::sort(rows.back().begin(), rows.back().end(),
                      [](const Cell& a, const Cell& b) { return a.left < b.left; });
        }
        return rows;
    }

    // (left, right) of the first row's gaps and programmes.
    std::vector<std::pair<int, int>> first_row_cells()
    {
        std::vector<std::pair<int, int>> cells;
        const std::vector<std::vector<Cell>> grid = rows();
        for (const Cell& cell : grid.at(0))
        {
            if (cell.left > 0)
            {
                cells.push_back({cell.left, cell.right});
            }
        }
        return cells;
    }

    void add_programme(unsigned int channel, int start_minutes, int minutes)
    {
        EpgEvent event;
        event.event_id = start_minutes + 1;
        event.channel_id = channel;
        event.start_time = convert_now_to_guide_time() + start_minutes * 60;
        event.duration = minutes * 60;
        EpgEventText text;
        text.language = "eng";
        text.title = "Programme at " + std::to_string(start_minutes);
        event.texts.push_back(text);
        core->get_channel_manager().get_channels().at(channel - 1).epg_events.add(event);
    }

    TemporaryFolder folder;
    std::unique_ptr<Core> core;
    Glib::RefPtr<Gtk::Builder> builder;
    GtkEpgWidget* widget = nullptr;
    Gtk::Window* window = nullptr;
};

time_t EpgWidget::convert_now_to_guide_time()
{
    return convert_to_utc_time(time(nullptr) / 60 * 60);
}

}

TEST_F(EpgWidget, PagesOfChannels)
{
    struct Case { unsigned int channels; int pages; unsigned int last_page_rows; };
    const Case cases[] = {{45, 3, 5}, {20, 1, 20}, {0, 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channels);
        core->get_channel_manager().clear();
        add_channels(c.channels, false);
        widget->update();
        Gtk::SpinButton* page = nullptr;
        builder->get_widget("spin_button_epg_page", page);
        double lower = 0, upper = 0;
        page->get_range(lower, upper);
        EXPECT_EQ(c.pages, int(upper));
        EXPECT_EQ(c.pages > 1, page->get_visible());
        page->set_value(c.pages);
        widget->rebuild();
        // One channel button and one gap per row: nothing is in the guide.
        // Rows far below the view have their channel button only, so far.
        const std::vector<std::vector<Cell>> grid = rows();
        EXPECT_EQ(c.last_page_rows, grid.size());
        for (size_t i = 0; i < grid.size(); i++)
        {
            EXPECT_EQ(i == 0 ? 2u : grid[i].size() == 1 ? 1u : 2u, grid[i].size());
            EXPECT_EQ(0, grid[i].front().left);
        }
    }
}

TEST_F(EpgWidget, AProgrammeSpansItsMinutesAndTheNowButtonFollowsTheOffset)
{
    add_channels(1, true);
    widget->rebuild();
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 31}, {31, 121}, {121, 181}}), first_row_cells());
    Gtk::Button* now = nullptr;
    Gtk::Button* next = nullptr;
    builder->get_widget("button_epg_now", now);
    builder->get_widget("button_epg_next", next);
    EXPECT_FALSE(now->get_sensitive());
    next->clicked();
    widget->rebuild();
    EXPECT_EQ(3 * 3600, widget->get_offset());
    EXPECT_TRUE(now->get_sensitive());

    widget->set_programmes_hidden(true);
    now->clicked();
    widget->rebuild();
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 181}}), first_row_cells());
}

// Every row is a window of its own: a column edge must still be at one place
// in all of them, the header's hours included, whatever each row holds, and
// every minute as wide as any other (a short piece before the first half
// hour, a long first title or a long name widen nothing).
TEST_F(EpgWidget, ColumnsLineUpAcrossRowsOnAnEvenScale)
{
    core->get_configuration().set_boolean("show_epg_header", true);
    add_channels(3, false);
    core->get_channel_manager().get_channels().at(1).name = "A channel with a much longer name";
    add_programme(1, 20, 95);
    add_programme(2, 0, 45);
    add_programme(2, 50, 80);
    add_programme(3, 61, 1);
    for (int width : {300, 1200})
    {
        SCOPED_TRACE(width);
        resize(width, 600);
        widget->rebuild();
        pump();
        const std::vector<std::vector<Cell>> grid = rows();
        ASSERT_EQ(4u, grid.size());
        std::map<int, int> edges;
        for (const std::vector<Cell>& row : grid)
        {
            for (const Cell& cell : row)
            {
                for (const auto& edge : {std::make_pair(cell.left, cell.allocation.get_x()),
                                         std::make_pair(cell.right, cell.allocation.get_x() +
                                                                        cell.allocation.get_width())})
                {
                    const auto found = edges.emplace(edge);
                    EXPECT_EQ(found.first->second, edge.second) << "column " << edge.first;
                }
            }
        }
        // The header names the day over the channel column; its ruler starts beside it.
        EXPECT_EQ(0, grid.front().front().left);
        EXPECT_EQ(1, grid.front().at(1).left);
        const double first = edges.at(1);
        const double last = edges.at(181);
        for (const auto& edge : edges)
        {
            if (edge.first >= 1)
            {
                EXPECT_NEAR(first + (last - first) * (edge.first - 1) / 180, edge.second, 1.0)
                    << "column " << edge.first;
            }
        }
        // A wide window is filled; a narrow one scrolls rather than squeeze the minutes.
        const int view = widget->get_child()->get_allocation().get_width();
        if (width == 1200)
        {
            EXPECT_NEAR(view, last, 2.0);
        }
        else
        {
            EXPECT_GT(last, view);
        }
    }
}

// The line marking now, as drawn: at one x in every row, whatever the row
// holds (a programme under way, one starting now, none), in the window's
// first minute beside the channel column.
TEST_F(EpgWidget, TheNowLineIsAtOnePlaceInEveryRow)
{
    core->get_configuration().set_boolean("show_epg_header", true);
    add_channels(4, false);
    core->get_channel_manager().get_channels().at(2).name = "Quiva Klassik Radio, without a guide";
    add_programme(1, -20, 95);
    add_programme(2, 0, 45);
    add_programme(4, -3, 5);
    add_programme(4, 2, 120);
    resize(900, 600);
    widget->rebuild();
    pump();
    gdk_window_process_all_updates();
    gdk_flush();
    const std::vector<std::vector<Cell>> grid = rows();
    ASSERT_EQ(5u, grid.size());
    const int minute_start = grid.front().at(1).allocation.get_x();
    const double minute_width = (grid.front().back().allocation.get_x() + grid.front().back().allocation.get_width() -
                                 minute_start) / 180.0;
    std::vector<int> lines;
    for (const EpgGridRow* row : widget->get_rows())
    {
        Gtk::EventBox& box = const_cast<EpgGridRow*>(row)->get_box();
        const Gtk::Allocation allocation = box.get_allocation();
        Glib::RefPtr<Gdk::Pixbuf> picture = Gdk::Pixbuf::create(
            Glib::RefPtr<Gdk::Drawable>(box.get_window()), 0, allocation.get_height() / 2, allocation.get_width(), 1);
        ASSERT_TRUE(picture);
        const guint8* pixels = picture->get_pixels();
        int red = -1;
        for (int x = 0; x < picture->get_width() && red < 0; x++)
        {
            const guint8* pixel = pixels + x * picture->get_n_channels();
            if (pixel[0] > 180 && pixel[1] < 80 && pixel[2] < 80)
            {
                red = x;
            }
        }
        lines.push_back(red);
    }
    for (size_t i = 0; i < lines.size(); i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines.front(), lines[i]);
        EXPECT_GE(lines[i], minute_start - 1);
        EXPECT_LE(lines[i], minute_start + minute_width + 1);
    }
}

// A day's span is far wider than the view: the programmes at its end are
// there once the view scrolls to them, on the same scale as the rest.
TEST_F(EpgWidget, ScrollingToTheEndOfALongSpanShowsItsProgrammes)
{
    Configuration& configuration = core->get_configuration();
    configuration.set_int("epg_span_hours", 24);
    add_channels(20, false);
    add_programme(20, 23 * 60, 30);
    resize(800, 600);
    widget->rebuild();
    pump();
    auto programme_at_end = [this]() -> const Cell* {
        static std::vector<std::vector<Cell>> grid;
        grid = rows();
        for (const Cell& cell : grid.back())
        {
            if (cell.left == 1 + 23 * 60)
            {
                return &cell;
            }
        }
        return nullptr;
    };
    EXPECT_EQ(nullptr, programme_at_end());
    Gtk::Adjustment* horizontal = widget->get_hadjustment();
    Gtk::Adjustment* vertical = widget->get_vadjustment();
    horizontal->set_value(horizontal->get_upper() - horizontal->get_page_size());
    vertical->set_value(vertical->get_upper() - vertical->get_page_size());
    pump();
    const Cell* cell = programme_at_end();
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(1 + 23 * 60 + 30, cell->right);
    EXPECT_NE(nullptr, dynamic_cast<Gtk::Button*>(cell->widget));
    EXPECT_GE(cell->allocation.get_x(), horizontal->get_value());
    EXPECT_LE(cell->allocation.get_x() + cell->allocation.get_width(),
              horizontal->get_value() + horizontal->get_page_size() + 1);
    EXPECT_EQ(widget->get_scale().x(1 + 23 * 60), cell->allocation.get_x());
}

// A taller view (a taller window, the divider above the guide moved) shows
// more rows: each has its programmes.
TEST_F(EpgWidget, EveryRowInATallerViewHasItsProgrammes)
{
    add_channels(20, false);
    for (unsigned int channel = 1; channel <= 20; channel++)
    {
        add_programme(channel, 0, 30);
    }
    resize(800, 500);
    widget->rebuild();
    pump();
    Gtk::Adjustment* vertical = widget->get_vadjustment();
    const double before = vertical->get_page_size();
    resize(800, 1000);
    ASSERT_GT(vertical->get_page_size(), before);
    const std::vector<std::vector<Cell>> grid = rows();
    for (size_t i = 0; i < grid.size(); i++)
    {
        SCOPED_TRACE(i);
        const Gtk::Allocation& row = widget->get_rows()[i]->get_box().get_allocation();
        if (row.get_y() < vertical->get_value() + vertical->get_page_size())
        {
            ASSERT_EQ(3u, grid[i].size());
        }
    }
}

// Tab moves the keyboard's focus down the channels: a row below the view
// comes into it with its programmes.
TEST_F(EpgWidget, TheFocusOnARowBelowTheViewBringsItsProgrammes)
{
    add_channels(20, false);
    add_programme(20, 0, 30);
    resize(800, 600);
    widget->rebuild();
    pump();
    ASSERT_EQ(1u, rows().back().size());
    rows().back().front().widget->grab_focus();
    pump();
    const std::vector<std::vector<Cell>> grid = rows();
    ASSERT_EQ(3u, grid.back().size());
    EXPECT_EQ(1, grid.back().at(1).left);
    EXPECT_EQ(31, grid.back().at(1).right);
    Gtk::Adjustment* vertical = widget->get_vadjustment();
    EXPECT_GT(vertical->get_value(), 0);
}

// The header's ruler: a cell per half hour of local time, each named by its
// start, cut at the window's ends; a piece before the first mark is blank.
TEST_F(EpgWidget, HeaderRulerMarksHoursAndHalfHours)
{
    core->get_configuration().set_boolean("show_epg_header", true);
    add_channels(1, false);
    Gtk::Button* next = nullptr;
    builder->get_widget("button_epg_next_day", next);
    for (int step = 0; step < 2; step++)
    {
        SCOPED_TRACE(step);
        widget->rebuild();
        pump();
        const std::vector<std::vector<Cell>> grid = rows();
        const std::vector<Cell>& ruler = grid.front();
        std::vector<Gtk::Widget*> cells;
        for (const Cell& cell : ruler)
        {
            cells.push_back(cell.widget);
        }
        ASSERT_GE(cells.size(), 7u);
        const Gtk::Label* day = dynamic_cast<Gtk::Label*>(cells.front());
        ASSERT_NE(nullptr, day);
        EXPECT_FALSE(day->get_text().empty());
        EXPECT_EQ(std::string::npos, day->get_text().raw().find('%'));
        EXPECT_EQ(181, ruler.back().right);
        for (size_t i = 1; i < cells.size(); i++)
        {
            const Gtk::Frame* frame = dynamic_cast<Gtk::Frame*>(cells[i]);
            ASSERT_NE(nullptr, frame);
            const Glib::ustring text = dynamic_cast<const Gtk::Label*>(frame->get_child())->get_text();
            const int width = ruler[i].right - ruler[i].left;
            if (i > 1)
            {
                EXPECT_EQ(ruler[i - 1].right, ruler[i].left);
            }
            // The time of a piece fits it whole, or the piece shows none.
            int text_width = 0;
            int text_height = 0;
            cells[i]->create_pango_layout(text)->get_pixel_size(text_width, text_height);
            EXPECT_LE(text_width, ruler[i].allocation.get_width()) << text;
            if (text.empty())
            {
                EXPECT_TRUE(i == 1 || i + 1 == cells.size()) << i;
                EXPECT_LT(width, 30);
                continue;
            }
            EXPECT_TRUE(std::regex_match(text.raw(), std::regex("[0-2][0-9]:[03]0"))) << text;
            if (i + 1 < cells.size())
            {
                EXPECT_EQ(30, width) << text;
            }
        }
        next->clicked();
    }
}

// A name of hundreds of characters (nothing limits them) must leave the
// programmes in sight: it ends in an ellipsis and shows whole as a tooltip.
TEST_F(EpgWidget, LongChannelNamesAreCutWithTheWholeNameInTheTooltip)
{
    add_channels(3, false);
    ChannelList& channels = core->get_channel_manager().get_channels();
    std::string long_name;
    while (long_name.size() < 1000)
    {
        long_name += "Ein sehr langer Sendername ";
    }
    channels.at(1).name = long_name.substr(0, 230);
    channels.at(2).name = long_name.substr(0, 1000);
    widget->rebuild();
    pump();
    const int window_width = window->get_width();
    const std::vector<std::vector<Cell>> grid = rows();
    ASSERT_EQ(3u, grid.size());
    const char* expected_tooltips[] = { "", channels.at(1).name.c_str(), channels.at(2).name.c_str() };
    for (size_t i = 0; i < grid.size(); i++)
    {
        SCOPED_TRACE(i);
        const Gtk::Allocation& name = grid[i].at(0).allocation;
        const Gtk::Allocation& programme = grid[i].at(1).allocation;
        EXPECT_LT(name.get_width(), window_width / 2);
        EXPECT_GT(programme.get_width(), window_width / 3);
        Gtk::Widget* button = grid[i].at(0).widget;
        ASSERT_NE(nullptr, dynamic_cast<Gtk::RadioButton*>(button));
        EXPECT_EQ(expected_tooltips[i], button->get_tooltip_text().raw());
    }
}
