#ifndef QUIVA_UI_RECORDINGS_WINDOW_H
#define QUIVA_UI_RECORDINGS_WINDOW_H

#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/liststore.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>
#include <string>

class Configuration;

// The recordings folder's files with title, channel, date and time,
// duration and size, newest first; Play (or a double click) hands one to the
// main window, Delete moves it to the trash after asking, Open Folder shows
// the folder. A file that is no readable stream is listed as unreadable. The
// folder is read again each time the window shows. Obtained from the UI file
// as the derived widget "window_recordings"; GTK main thread only.
class RecordingsWindow : public Gtk::Window
{
public:
    class ModelColumns : public Gtk::TreeModel::ColumnRecord
    {
    public:
        ModelColumns()
        {
            add(column_title);
            add(column_channel);
            add(column_start_time);
            add(column_duration);
            add(column_size);
            add(column_path);
            add(column_resume_ms);
            add(column_readable);
        }
        Gtk::TreeModelColumn<Glib::ustring> column_title;
        Gtk::TreeModelColumn<Glib::ustring> column_channel;
        Gtk::TreeModelColumn<Glib::ustring> column_start_time;
        Gtk::TreeModelColumn<Glib::ustring> column_duration;
        Gtk::TreeModelColumn<Glib::ustring> column_size;
        Gtk::TreeModelColumn<std::string> column_path;
        Gtk::TreeModelColumn<int> column_resume_ms;
        Gtk::TreeModelColumn<bool> column_readable;
    };

    RecordingsWindow(BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, Configuration& configuration);

    // Reads the folder again.
    void refresh();
    // The recording to play and where to start, in ms.
    sigc::signal<void, const std::string&, int>& signal_play() { return play_signal; }

    // "1:02:03" or "2:03".
    static Glib::ustring get_duration_text(int64_t milliseconds);

private:
    void on_show() override;
    void on_play();
    void on_delete();
    void on_open_folder();
    void on_row_activated(const Gtk::TreeModel::Path& path, Gtk::TreeViewColumn* column);
    bool get_selected(Gtk::TreeModel::iterator& row);
    void show_error(const Glib::ustring& message);

    Configuration& configuration;
    ModelColumns columns;
    Glib::RefPtr<Gtk::ListStore> store;
    Gtk::TreeView* tree_view;
    sigc::signal<void, const std::string&, int> play_signal;
};

#endif
