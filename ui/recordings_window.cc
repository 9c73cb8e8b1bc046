/*
 * Lists the recordings folder in a tree view and lets the user play or delete an entry or open the
 * folder. refresh() rebuilds the store from disk; the play and delete handlers fetch the selected
 * row through get_selected() and work from values kept in it. Playing is only signalled through
 * play_signal, for others to carry out, while deletion happens here and ends in another refresh().
 * Failures are shown in a modal dialog over this window.
 */
#include "ui/recordings_window.h"

#include "core/common.h"
#include "core/i18n.h"
#include "managers/recording_sidecar.h"
#include "managers/recordings_library.h"
#include "streaming/recording_file_name.h"
#include "ui/widgets.h"

#include <cstdio>
#include <giomm/file.h>
#include <glibmm/convert.h>
#include <glibmm/fileutils.h>
#include <gtk/gtk.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/stock.h>

RecordingsWindow::RecordingsWindow(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder,
                                   Configuration& configuration)
    : Gtk::Window(cobject), configuration(configuration), tree_view(&require_widget<Gtk::TreeView>(builder, "tree_view_recordings"))
{
    store = Gtk::ListStore::create(columns);
    tree_view->set_model(store);
    // Five of the eight model columns are shown; the path, the resume place and the readable flag
    // stay hidden in the row for on_play() and on_delete().
    tree_view->append_column(_("Title"), columns.column_title);
    tree_view->append_column(_("Channel"), columns.column_channel);
    tree_view->append_column(_("Date and time"), columns.column_start_time);
    tree_view->append_column(_("Duration"), columns.column_duration);
    tree_view->append_column(_("Size"), columns.column_size);
    tree_view->signal_row_activated().connect(sigc::mem_fun(*this, &RecordingsWindow::on_row_activated));
    require_widget<Gtk::Button>(builder, "button_recordings_play")
        .signal_clicked().connect(sigc::mem_fun(*this, &RecordingsWindow::on_play));
    require_widget<Gtk::Button>(builder, "button_recordings_delete")
        .signal_clicked().connect(sigc::mem_fun(*this, &RecordingsWindow::on_delete));
    require_widget<Gtk::Button>(builder, "button_recordings_open_folder")
        .signal_clicked().connect(sigc::mem_fun(*this, &RecordingsWindow::on_open_folder));
    // Close only hides the window, so the same object is shown again later and on_show() refills
    // it.
    require_widget<Gtk::Button>(builder, "button_recordings_close")
        .signal_clicked().connect(sigc::mem_fun(*this, &RecordingsWindow::hide));
}

Glib::ustring RecordingsWindow::get_duration_text(int64_t milliseconds)
{
    // Fractions of a second are cut off, not rounded: 5025900 ms becomes 5025 s and gives
    // "1:23:45", and 59999 ms gives "0:59". Below an hour the hours are left out and the minutes
    // are not padded.
    const int64_t seconds = milliseconds / 1000;
    char text[32];
    if (seconds >= 3600)
    {
        snprintf(text, sizeof(text), "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                 static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    }
    else
    {
        snprintf(text, sizeof(text), "%lld:%02lld", static_cast<long long>(seconds / 60),
                 static_cast<long long>(seconds % 60));
    }
    return text;
}

void RecordingsWindow::refresh()
{
    // Clearing also drops the selection and invalidates row iterators, so none may be kept across
    // a refresh.
    store->clear();
    for (const RecordingEntry& entry : list_recordings(get_recording_directory(configuration)))
    {
        Gtk::TreeModel::Row row = *store->append();
        row[columns.column_title] = strip_controls(entry.title);
        row[columns.column_channel] = strip_controls(entry.channel);
        row[columns.column_start_time] = get_time_text(entry.start, "%x %R");
        // An unreadable file still gets its row, with the word in place of a duration, so that it
        // can be seen and deleted.
        row[columns.column_duration] = entry.readable ? get_duration_text(entry.duration_ms) : _("unreadable");
        gchar* size = g_format_size(static_cast<guint64>(entry.size));
        row[columns.column_size] = size;
        // g_format_size() returns a newly allocated string; the row holds its own copy by now.
        g_free(size);
        // The path is stored unaltered, unlike the title and channel, because playing and deleting
        // need the real file name.
        row[columns.column_path] = entry.path;
        row[columns.column_resume_ms] = entry.resume_ms;
        row[columns.column_readable] = entry.readable;
        if (!entry.readable)
        {
            g_debug("Recording '%s' is unreadable: %s", entry.path.c_str(), entry.problem.c_str());
        }
    }
}

void RecordingsWindow::on_show()
{
    // Filled before the base handler puts the window on screen, so rows from the last showing do
    // not appear first.
    refresh();
    Gtk::Window::on_show();
}

bool RecordingsWindow::get_selected(Gtk::TreeModel::iterator& row)
{
    // This call suits a view where one row at most is selected; multiple selection would need
    // get_selected_rows(). With nothing selected the iterator converts to false and the callers
    // return quietly.
    row = tree_view->get_selection()->get_selected();
    return static_cast<bool>(row);
}

void RecordingsWindow::on_row_activated(const Gtk::TreeModel::Path&, Gtk::TreeViewColumn*)
{
    on_play();
}

void RecordingsWindow::on_play()
{
    Gtk::TreeModel::iterator row;
    if (!get_selected(row))
    {
        return;
    }
    if (!(*row)[columns.column_readable])
    {
        show_error(Glib::ustring::compose(_("'%1' is not a recording that can be played"),
                                          Glib::ustring((*row)[columns.column_title])));
        return;
    }
    // The resume place is the one found by the last refresh(), not read anew here.
    play_signal.emit((*row)[columns.column_path], (*row)[columns.column_resume_ms]);
}

void RecordingsWindow::on_delete()
{
    Gtk::TreeModel::iterator row;
    if (!get_selected(row))
    {
        return;
    }
    // Copied out of the row because question.run() spins a nested main loop; a refresh during it
    // would leave the iterator invalid.
    const std::string path = (*row)[columns.column_path];
    Gtk::MessageDialog question(*this, Glib::ustring::compose(_("Delete the recording '%1'?"),
                                                              Glib::ustring((*row)[columns.column_title])),
                                false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_NONE, true);
    question.add_button(Gtk::Stock::CANCEL, Gtk::RESPONSE_CANCEL);
    question.add_button(Gtk::Stock::DELETE, Gtk::RESPONSE_OK);
    if (question.run() != Gtk::RESPONSE_OK)
    {
        return;
    }
    // Hidden at once, or the question would stay on screen behind a possible error dialog until
    // the function returns.
    question.hide();
    try
    {
        // Into the trash where the desktop has one, else gone.
        Gio::File::create_for_path(path)->trash();
    }
    catch (const Gio::Error& error)
    {
        // Only NOT_SUPPORTED leads to a direct remove(). Any other trash error, or a remove() that
        // fails, leaves the file and its row in place and reports the trash error.
        if (error.code() != Gio::Error::NOT_SUPPORTED || ::remove(path.c_str()) != 0)
        {
            show_error(Glib::ustring::compose(_("Failed to delete '%1': %2"), Glib::filename_display_name(path),
                                              error.what()));
            return;
        }
    }
    ::remove(get_sidecar_path(path).c_str());
    refresh();
}

void RecordingsWindow::on_open_folder()
{
    GError* error = nullptr;
    // The directory must be absolute for this conversion, which also escapes it: a space becomes
    // %20.
    const std::string uri = Glib::filename_to_uri(get_recording_directory(configuration));
    if (!gtk_show_uri(gobj() != nullptr ? gtk_widget_get_screen(GTK_WIDGET(gobj())) : nullptr, uri.c_str(),
                      GDK_CURRENT_TIME, &error))
    {
        show_error(Glib::ustring::compose(_("Failed to open the folder '%1': %2"),
                                          Glib::filename_display_name(get_recording_directory(configuration)), error->message));
        // GTK allocates the error on failure and the caller owns it, so it is freed only after the
        // message has used it.
        g_error_free(error);
    }
}

void RecordingsWindow::show_error(const Glib::ustring& message)
{
    Gtk::MessageDialog dialog(*this, message, false, Gtk::MESSAGE_ERROR, Gtk::BUTTONS_CLOSE, true);
    dialog.run();
}
