/*
 * Turns key presses into channel steps, volume changes, channel information and typed channel
 * numbers. on_key_press_event takes the keys it knows and passes the rest to Gtk::Window. Digits
 * gather in typed_channel_number until the timer's finish_channel_number finds the countdown run
 * out and switches. Channel steps post events instead of switching directly, so on_event handles
 * them like other display requests.
 */
#include "ui/main_window.h"

#include "core/common.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "managers/core.h"
#include "managers/channel_manager.h"
#include "streaming/stream_manager.h"
#include "ui/actions.h"
#include "ui/widgets.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/editable.h>

void MainWindow::connect_key_actions()
{
    actions.action_channel_up->signal_activate().connect([this]() { step_channel(1); });
    actions.action_channel_down->signal_activate().connect([this]() { step_channel(-1); });
    actions.action_keyboard_shortcuts->signal_activate().connect([this]() {
        Gtk::Dialog& dialog = require_widget<Gtk::Dialog>(builder, "dialog_keyboard_shortcuts");
        dialog.set_transient_for(*this);
        dialog.run();
        // Hidden and not destroyed, so the builder can hand out the same dialog next time.
        dialog.hide();
    });
}

// The channel after (or before) the one shown, round the end of the list;
// the first channel when nothing is shown.
void MainWindow::step_channel(int step)
{
    try
    {
        ChannelList& channels = core.get_channel_manager().get_channels();
        if (channels.empty())
        {
            throw Exception(_("There are no channels"));
        }
        const int count = static_cast<int>(channels.size());
        // Stays 0, the first channel, also when the channel shown is no longer in the list.
        int index = 0;
        StreamManager& streams = core.get_stream_manager();
        if (streams.has_display_stream())
        {
            const guint shown = streams.get_display_channel().channel_id;
            int position = 0;
            for (const Channel& channel : channels)
            {
                if (channel.channel_id == shown)
                {
                    // A remainder can be negative in C++, so count is added before the second one.
                    // With 5 channels, a step of -1 from position 0 gives -1 and then 4; a step of
                    // 1 from position 4 gives 0.
                    index = ((position + step) % count + count) % count;
                }
                position++;
            }
        }
        const guint channel_id = core.get_channel_manager().get_channel_by_index(static_cast<unsigned int>(index)).channel_id;
        g_debug("Channel %d of %d chosen by key", index + 1, count);
        // The order matters: a stop handled after the request would end the new display.
        core.get_events().post(EventKind::DISPLAY_STOP_REQUESTED);
        core.get_events().post(EventKind::DISPLAY_REQUESTED, channel_id);
    }
    catch (...)
    {
        core.get_events().post_current_error();
    }
}

// Typing into the guide's page box or any other entry is not a channel number.
bool MainWindow::is_editing_text()
{
    // With no focused widget the cast gives null, which counts as not editing.
    return dynamic_cast<Gtk::Editable*>(get_focus()) != nullptr;
}

// The keypad's keys, which the accelerators of the actions do not match.
bool MainWindow::on_keypad_key(guint keyval)
{
    const struct
    {
        guint keyval;
        Glib::RefPtr<Gtk::Action>* action;
    } keypad_keys[] = {
        {GDK_KP_Page_Up, &actions.action_channel_up},
        {GDK_KP_Page_Down, &actions.action_channel_down},
        {GDK_KP_Add, &actions.action_increase_volume},
        {GDK_KP_Subtract, &actions.action_decrease_volume},
    };
    for (const auto& key : keypad_keys)
    {
        if (key.keyval == keyval)
        {
            (*key.action)->activate();
            return true;
        }
    }
    return false;
}

bool MainWindow::on_key_press_event(GdkEventKey* event)
{
    // Escape is taken in full screen alone; otherwise it goes on to the base class.
    if (event->keyval == GDK_Escape && actions.toggle_action_fullscreen->get_active())
    {
        actions.toggle_action_fullscreen->set_active(false);
        return true;
    }
    if (!is_editing_text() && on_keypad_key(event->keyval))
    {
        return true;
    }
    const bool plain = (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0;
    if (event->keyval == GDK_i && plain && !is_editing_text())
    {
        show_channel_info();
        return true;
    }
    int digit = -1;
    if (event->keyval >= GDK_0 && event->keyval <= GDK_9)
    {
        digit = event->keyval - GDK_0;
    }
    else if (event->keyval >= GDK_KP_0 && event->keyval <= GDK_KP_9)
    {
        digit = event->keyval - GDK_KP_0;
    }
    if (digit >= 0 && !is_editing_text())
    {
        g_debug("Key %d pressed", digit);
        typed_channel_number = typed_channel_number * 10 + digit;
        // Only the first digit starts the countdown and later ones do not extend it, so the whole
        // number has to be typed in that time: 1 and then 2 make 12.
        if (channel_number_countdown == 0)
        {
            channel_number_countdown = 3;
        }
    }
    return Gtk::Window::on_key_press_event(event);
}
