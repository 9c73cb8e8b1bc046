#include "ui/channels_dialog.h"

#include "core/i18n.h"
#include "ui/widgets.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/cellrenderertext.h>
#include <vector>

// The row's position is the channel's number, as typed on the keyboard: it
// follows every drag and move without being stored in the row.
void ChannelsDialog::add_number_column()
{
    Gtk::CellRendererText* renderer = Gtk::manage(new Gtk::CellRendererText());
    renderer->property_xalign() = 1.0;
    Gtk::TreeViewColumn* column = Gtk::manage(new Gtk::TreeViewColumn(_("No."), *renderer));
    column->set_cell_data_func(*renderer, [this, renderer](Gtk::CellRenderer*, const Gtk::TreeModel::iterator& row) {
        renderer->property_text() = Glib::ustring::format(store->get_path(row).front() + 1);
    });
    tree_view->append_column(*column);
    // A drag inserts the row at its new place and then deletes the old one;
    // each row's number changes with it, on screen and for the
    // accessibility tools, which ask again only for rows said to change.
    store->signal_row_deleted().connect([this](const Gtk::TreeModel::Path&) { renumber_later(); });
    store->signal_rows_reordered().connect(
        [this](const Gtk::TreeModel::Path&, const Gtk::TreeModel::iterator&, int*) { renumber_later(); });
    require_widget<Gtk::Button>(builder, "button_move_channel_up")
        .signal_clicked()
        .connect([this]() { move_selected_rows(-1); });
    require_widget<Gtk::Button>(builder, "button_move_channel_down")
        .signal_clicked()
        .connect([this]() { move_selected_rows(1); });
}

void ChannelsDialog::renumber_later()
{
    if (renumber_connection.connected())
    {
        return;
    }
    renumber_connection = Glib::signal_idle().connect([this]() {
        for (const Gtk::TreeModel::iterator& row : store->children())
        {
            store->row_changed(store->get_path(row), row);
        }
        return false;
    });
}

// Each selected row changes places with its neighbour, unless that is the
// end of the list or a selected row that could not move: a block of rows
// moves as one.
void ChannelsDialog::move_selected_rows(int step)
{
    const int count = static_cast<int>(store->children().size());
    std::vector<bool> selected(count, false);
    for (const Gtk::TreeModel::Path& path : tree_view->get_selection()->get_selected_rows())
    {
        selected[path.front()] = true;
    }
    for (int k = 0; k < count; k++)
    {
        const int i = step < 0 ? k : count - 1 - k;
        const int j = i + step;
        if (!selected[i] || j < 0 || j >= count || selected[j])
        {
            continue;
        }
        store->iter_swap(store->children()[i], store->children()[j]);
        selected[i] = false;
        selected[j] = true;
    }
    Glib::RefPtr<Gtk::TreeSelection> selection = tree_view->get_selection();
    selection->unselect_all();
    for (int i = 0; i < count; i++)
    {
        if (selected[i])
        {
            selection->select(store->children()[i]);
        }
    }
}
