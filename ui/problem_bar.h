#ifndef QUIVA_UI_PROBLEM_BAR_H
#define QUIVA_UI_PROBLEM_BAR_H

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/infobar.h>
#include <vector>

class ProblemLog;
struct Problem;

// The bar above the picture that shows every unread problem of the log,
// newest last, in every view (the normal one, the picture alone, full
// screen), until the user closes it: closing marks them all read. GTK main
// thread only.
class ProblemBar : public Gtk::InfoBar
{
public:
    explicit ProblemBar(ProblemLog& problems);

    // Shows what the log holds now; hidden when nothing is unread.
    void update();
    // The lines shown: the newest few, the count of the others before them.
    static std::vector<Glib::ustring> get_lines(const std::vector<Problem>& unread);
    // Emitted after the user closed the bar.
    sigc::signal<void>& signal_read() { return read; }

private:
    void on_response(int response) override;

    ProblemLog& problems;
    Gtk::VBox lines;
    sigc::signal<void> read;
};

#endif
