/*
 * Links a GTK status icon to the program's actions on one side and to the core's events on the
 * other. A click or a menu item just triggers an action. Selected events lead to update(), which
 * rebuilds visibility, tooltip and picture from the configuration, the streams and the unread
 * problems, so nothing has to be kept in step between two updates.
 */
#include "ui/status_icon.h"

#include "core/common.h"
#include "core/configuration.h"
#include "core/i18n.h"
#include "core/event_channel.h"
#include "managers/core.h"
#include "streaming/stream_manager.h"
#include "ui/actions.h"
#include "ui/gdk_lock.h"
#include "ui/problem_bar.h"

#include <gtkmm/imagemenuitem.h>
#include <gtkmm/stock.h>

namespace {

const char* get_prefix(ChannelStreamType type)
{
    switch (type)
    {
    case CHANNEL_STREAM_TYPE_DISPLAY:
        return "Now showing: ";
    case CHANNEL_STREAM_TYPE_RECORDING:
        return "Recording: ";
    case CHANNEL_STREAM_TYPE_SCHEDULED_RECORDING:
        return "Recording (Scheduled): ";
    }
    // A type outside the three cases gets no prefix, so its description stands alone in the
    // tooltip.
    return "";
}

}

StatusIcon::StatusIcon(Core& core, Actions& actions)
    : core(core), actions(actions), icon(Gtk::StatusIcon::create("quiva"))
{
    g_debug("StatusIcon constructor started");
    // The lambdas hold the reference to the actions, which outlive the icon. The mem_fun slots
    // below hold this object, and sigc::trackable cuts them when it is destroyed.
    icon->signal_activate().connect([&actions]() { actions.toggle_action_visibility->activate(); });
    icon->signal_popup_menu().connect(sigc::mem_fun(*this, &StatusIcon::on_popup_menu));
    core.get_events().signal_event().connect(sigc::mem_fun(*this, &StatusIcon::on_event));

    // Gtk::manage leaves the item to the menu it is appended to, which frees it.
    Gtk::ImageMenuItem* show = Gtk::manage(new Gtk::ImageMenuItem("Quiva"));
    show->signal_activate().connect([&actions]() { actions.toggle_action_visibility->activate(); });
    Gtk::ImageMenuItem* quit = Gtk::manage(new Gtk::ImageMenuItem(Gtk::Stock::QUIT));
    quit->signal_activate().connect([&actions]() { actions.action_quit->activate(); });
    menu.append(*show);
    menu.append(*quit);
    // Menu items start hidden, and popping up the menu would not show them.
    menu.show_all();
    g_debug("StatusIcon constructed");
}

void StatusIcon::on_popup_menu(guint button, guint32 activate_time)
{
    menu.popup(button, activate_time);
}

void StatusIcon::on_event(const CoreEvent& event)
{
    if (event.kind == EventKind::STATE_CHANGED || event.kind == EventKind::RECORDING_STARTED ||
        event.kind == EventKind::RECORDING_ENDED || event.kind == EventKind::TUNER_REGAINED ||
        ProblemLog::is_lasting(event))
    {
        // Glib runs the event channel's dispatcher outside the GTK lock.
        GdkLock gdk_lock;
        update();
    }
}

Glib::ustring StatusIcon::get_tooltip_text(const StreamManager& streams, const ProblemLog& problems)
{
    Glib::ustring text;
    for (const std::unique_ptr<FrontendThread>& thread : streams.get_frontend_threads())
    {
        for (const std::shared_ptr<ChannelStream>& stream : thread->get_streams())
        {
            if (!text.empty())
            {
                text += "\n";
            }
            text += get_prefix(stream->get_type()) + strip_controls(stream->get_description());
        }
    }
    // Tested before the problems are added: with no stream and one unread problem the tooltip has
    // two lines, the idle text and the problem.
    if (text.empty())
    {
        text = _("Quiva is idle");
    }
    // What waits in the window's bar, as the bar says it, also while the
    // window is hidden.
    for (const Glib::ustring& line : ProblemBar::get_lines(problems.get_unread()))
    {
        text += "\n" + line;
    }
    return text;
}

// The tooltip is plain text, so titles from the air show as they are.
void StatusIcon::update()
{
    // Read again at each update, so a changed setting takes effect with the next one.
    icon->set_visible(core.get_configuration().get_boolean("display_status_icon"));
    icon->set_tooltip_text(get_tooltip_text(core.get_stream_manager(), core.get_problems()));
    icon->set(core.get_stream_manager().is_recording() ? "quiva-recording" : "quiva");
}
