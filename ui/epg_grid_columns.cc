#include "ui/epg_grid_columns.h"

#include <gtk/gtk.h>
#include <numeric>

namespace {

// A table of stand-ins owned from creation: it is never in a window.
struct MeasuringTable
{
    explicit MeasuringTable(int columns)
        : table(GTK_WIDGET(g_object_ref_sink(gtk_table_new(1, columns, FALSE))))
    {
    }

    ~MeasuringTable()
    {
        gtk_widget_destroy(table);
        g_object_unref(table);
    }

    MeasuringTable(const MeasuringTable&) = delete;
    MeasuringTable& operator=(const MeasuringTable&) = delete;

    GtkWidget* table;
};

}

EpgGridColumns::EpgGridColumns(int columns) : columns(columns)
{
}

void EpgGridColumns::add(Gtk::Table& row, Gtk::Widget& cell, int left, int right, Gtk::AttachOptions options)
{
    row.attach(cell, left, right, 0, 1, options, Gtk::FILL, 0, 0);
    cells.push_back(Cell{&cell, left, right, options});
}

// GTK's own table sizes the columns, over stand-ins as wide as the cells:
// the widths then come out as they did when all rows were one table.
std::vector<int> EpgGridColumns::measure() const
{
    MeasuringTable measuring(columns);
    for (const Cell& cell : cells)
    {
        GtkRequisition natural;
        gtk_widget_size_request(cell.widget->gobj(), &natural);
        GtkWidget* stand_in = gtk_event_box_new();
        gtk_widget_set_size_request(stand_in, natural.width, 1);
        gtk_table_attach(GTK_TABLE(measuring.table), stand_in, cell.left, cell.right, 0, 1,
                         static_cast<GtkAttachOptions>(cell.options), GTK_FILL, 0, 0);
        gtk_widget_show(stand_in);
    }
    GtkRequisition total;
    gtk_widget_size_request(measuring.table, &total);
    std::vector<int> widths(columns);
    for (int column = 0; column < columns; column++)
    {
        widths[column] = GTK_TABLE(measuring.table)->cols[column].requisition;
    }
    return widths;
}

void EpgGridColumns::line_up()
{
    const std::vector<int> widths = measure();
    for (const Cell& cell : cells)
    {
        cell.widget->set_size_request(
            std::accumulate(widths.begin() + cell.left, widths.begin() + cell.right, 0), -1);
    }
}
