#include "ui/problem_bar.h"

#include "core/common.h"
#include "core/i18n.h"
#include "managers/problem_log.h"

#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/stock.h>

namespace {

// More lines would cover the picture; the bar says how many it leaves out.
const size_t SHOWN_LINES = 4;

Glib::ustring get_line(const Problem& problem)
{
    const Glib::ustring time_text = get_time_text(problem.time, "%H:%M");
    if (problem.count > 1)
    {
        return Glib::ustring::compose(_("%1 %2 (%3 times)"), time_text, problem.text, problem.count);
    }
    return Glib::ustring::compose("%1 %2", time_text, problem.text);
}

}

ProblemBar::ProblemBar(ProblemLog& problems) : problems(problems), lines(false, 2)
{
    set_message_type(Gtk::MESSAGE_ERROR);
    add_button(Gtk::Stock::CLOSE, Gtk::RESPONSE_CLOSE);
    Gtk::Container* content = dynamic_cast<Gtk::Container*>(get_content_area());
    if (content != nullptr)
    {
        content->add(lines);
    }
    lines.show();
    set_no_show_all(true);
}

std::vector<Glib::ustring> ProblemBar::get_lines(const std::vector<Problem>& unread)
{
    std::vector<Glib::ustring> shown;
    const size_t first = unread.size() > SHOWN_LINES ? unread.size() - SHOWN_LINES : 0;
    if (first > 0)
    {
        shown.push_back(Glib::ustring::compose(
            g_dngettext(GETTEXT_PACKAGE, "%1 earlier problem is not shown", "%1 earlier problems are not shown", first),
            first));
    }
    for (size_t i = first; i < unread.size(); i++)
    {
        shown.push_back(get_line(unread[i]));
    }
    return shown;
}

void ProblemBar::update()
{
    for (Gtk::Widget* child : lines.get_children())
    {
        delete child;
    }
    const std::vector<Problem>& unread = problems.get_unread();
    for (const Glib::ustring& text : get_lines(unread))
    {
        // Plain text: names from the air show as they are.
        Gtk::Label* label = new Gtk::Label(text, 0.0, 0.5);
        // One line each, whatever the window's width: GTK 2 cannot wrap a
        // label to the width it is given without holding the window at it.
        // The end of a long one (a file's path) is in its tooltip.
        label->set_ellipsize(Pango::ELLIPSIZE_END);
        label->set_tooltip_text(text);
        label->set_selectable(true);
        label->get_accessible()->set_description(_("Problem"));
        label->show();
        lines.pack_start(*label, false, false);
    }
    if (unread.empty())
    {
        hide();
    }
    else
    {
        show();
    }
}

void ProblemBar::on_response(int /*response*/)
{
    problems.mark_all_read();
    update();
    read.emit();
}
