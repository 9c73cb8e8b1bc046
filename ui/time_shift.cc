/*
 * Plays the display stream behind live in one of two ways: the live player is held (frozen), or a
 * new player runs on the buffer's file. Keys go to on_live_key() or on_shifted_key(), which lead
 * to start(), step(), set_paused() or go_live(). The position is not asked of the player but
 * reckoned from point_us, anchor_us and the monotonic clock, so these must change together.
 * Whether a shift still holds is tested against the engine and the current buffer each time, and a
 * timer refreshes the bar and the title while it does.
 */
#include "ui/time_shift.h"

#include "core/common.h"
#include "core/event_channel.h"
#include "core/exception.h"
#include "core/i18n.h"
#include "managers/core.h"
#include "playback/engine.h"
#include "streaming/live_buffer.h"
#include "streaming/stream_manager.h"
#include "ui/main_window.h"
#include "ui/time_shift_bar.h"

#include <algorithm>
#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/entry.h>

namespace {

const int short_step_ms = 10000;
const int long_step_ms = 60000;
// How far the live picture lags behind what the buffer holds: the live
// picture of a moment is the buffer's of this much before.
const int64_t live_lag_us = 1000000;
// Nearer the live end than this the buffer's file is not played: libxine
// reads a few seconds ahead and ends the stream at the end of the file. A
// step goes live instead, and a short pause plays on from the held live
// player, whose pipe kept what came meanwhile.
const int64_t live_margin_us = 8000000;
// Kept clear of the buffer's start, which is given back to the disk.
const int64_t start_margin_us = 2000000;
const int tick_ms = 250;

}

TimeShift::TimeShift(MainWindow& window, Core& core, TimeShiftBar& bar)
    : window(window), core(core), bar(bar), frozen(false), paused(false), point_us(0), anchor_us(0)
{
    // The false puts this handler before the window's default one, so a key handled here goes no
    // further.
    key_connection = window.signal_key_press_event().connect(sigc::mem_fun(*this, &TimeShift::on_key_press), false);
    live_connection = bar.get_live_button().signal_clicked().connect(sigc::mem_fun(*this, &TimeShift::go_live));
}

TimeShift::~TimeShift()
{
    // This class is not a sigc::trackable, so slots left connected would call into a destroyed
    // object.
    key_connection.disconnect();
    live_connection.disconnect();
    tick_connection.disconnect();
}

std::shared_ptr<const LiveBufferState> TimeShift::get_display_buffer() const
{
    StreamManager& streams = core.get_stream_manager();
    // Null when nothing is displayed; is_live() and is_shifted() both turn false on null, which is
    // what lets start() use the buffer unchecked.
    return streams.has_display_stream() ? streams.get_display_stream().get_live_buffer_state() : nullptr;
}

bool TimeShift::is_live() const
{
    const Engine* engine = window.get_engine();
    return engine != nullptr && !engine->is_playing_file() && engine->get_process_id() != -1 && get_display_buffer();
}

// A channel change, a recording played or a player that ended all end it,
// whoever made them.
bool TimeShift::is_shifted() const
{
    const Engine* engine = window.get_engine();
    if (!buffer || buffer != get_display_buffer() || engine == nullptr)
    {
        return false;
    }
    // While held, the engine is still the live player, so it must pass the live test; otherwise it
    // must be playing this very buffer's file.
    return frozen ? is_live() : engine->is_playing_file() && engine->get_file() == buffer->get_path();
}

Glib::ustring TimeShift::get_state_text() const
{
    return is_shifted() ? state_text : Glib::ustring();
}

int64_t TimeShift::get_point(int64_t now_us) const
{
    // With point_us at 100 s and anchor_us at 500 s, the clock at 503 s gives 103 s; paused, it
    // stays at 100 s.
    return paused ? point_us : point_us + (now_us - anchor_us);
}

int TimeShift::get_delay_ms(int64_t now_us) const
{
    // Clock at 200 s, point at 179 s: 200 - 1 - 179 leaves 20 s, returned as 20000. A point ahead
    // of live counts as no delay.
    return static_cast<int>(std::max<int64_t>(0, now_us - live_lag_us - get_point(now_us)) / 1000);
}

bool TimeShift::on_key_press(GdkEventKey* event)
{
    // Ctrl and Alt combinations stay free for shortcuts, and an entry with the focus keeps its
    // spaces and arrow keys.
    if ((event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0 ||
        dynamic_cast<Gtk::Entry*>(window.get_focus()) != nullptr)
    {
        return false;
    }
    try
    {
        if (is_shifted())
        {
            return on_shifted_key(event->keyval);
        }
        if (is_live())
        {
            return on_live_key(event->keyval);
        }
    }
    catch (...)
    {
        // start() throws when nothing is buffered yet. The error is posted as an event rather than
        // thrown on through GTK's signal handling, and the key counts as handled.
        core.get_events().post_current_error();
        return true;
    }
    return false;
}

bool TimeShift::on_live_key(guint keyval)
{
    const int64_t live_us = g_get_monotonic_time() - live_lag_us;
    switch (keyval)
    {
    case GDK_space:
        // Keeping the buffer makes is_shifted() true from here on. No file player is started yet;
        // set_paused() or step() does that when it is needed.
        buffer = get_display_buffer();
        frozen = true;
        paused = true;
        point_us = live_us;
        anchor_us = g_get_monotonic_time();
        window.get_engine()->freeze_live(true);
        g_message("Time shift: live picture held");
        break;
    case GDK_Left:
        start(live_us - short_step_ms * 1000LL);
        break;
    case GDK_Down:
        start(live_us - long_step_ms * 1000LL);
        break;
    default:
        return false;
    }
    show_state();
    return true;
}

bool TimeShift::on_shifted_key(guint keyval)
{
    switch (keyval)
    {
    case GDK_space:
        set_paused(!paused);
        break;
    case GDK_Left:
        step(-short_step_ms);
        break;
    case GDK_Right:
        step(short_step_ms);
        break;
    case GDK_Down:
        step(-long_step_ms);
        break;
    case GDK_Up:
        step(long_step_ms);
        break;
    case GDK_End:
        // Returns without show_state(), as end_shift() has already reset the bar and the text.
        go_live();
        return true;
    default:
        return false;
    }
    show_state();
    return true;
}

void TimeShift::set_paused(bool pause)
{
    const int64_t now_us = g_get_monotonic_time();
    if (frozen && !pause)
    {
        // Held at 99 s and let go when the clock shows 105 s, the picture is 5 s behind, so the
        // held player goes on. At 110 s it is 10 s behind, and the file takes over.
        if (now_us - live_lag_us - point_us < live_margin_us)
        {
            g_message("Time shift: live picture let go");
            window.get_engine()->freeze_live(false);
            end_shift();
            return;
        }
        // The held live picture plays on from the buffer.
        start(point_us);
        return;
    }
    // The point has to be worked out before anchor_us and paused change, since get_point() reads
    // both. On resuming, the new anchor keeps the time spent paused from counting as played.
    point_us = get_point(now_us);
    anchor_us = now_us;
    paused = pause;
    window.get_engine()->set_paused(pause);
}

void TimeShift::start(int64_t point)
{
    std::shared_ptr<const LiveBufferState> state = get_display_buffer();
    const LiveBufferState::Extent extent = state->get_extent();
    // Checked before the engine is stopped, so a failure leaves the current picture alone.
    if (extent.end_offset <= extent.start_offset)
    {
        throw Exception(_("Nothing of this channel is buffered yet"));
    }
    const LiveBufferState::Mark mark = state->find_mark(std::max(point, extent.start_us + start_margin_us));
    // The player takes positions as a share of 65535: byte 250 of 1000 becomes 16383.
    const int share = static_cast<int>(mark.offset * 65535 / extent.end_offset);
    g_message("Time shift: %lld ms behind live, at byte %lld of %lld",
              static_cast<long long>((g_get_monotonic_time() - live_lag_us - mark.time_us) / 1000),
              static_cast<long long>(mark.offset), static_cast<long long>(extent.end_offset));
    window.stop_engine();
    window.start_engine();
    window.get_engine()->play_live_buffer(state->get_path(), share);
    buffer = state;
    frozen = false;
    paused = false;
    // The mark found may differ from the moment asked for, so the clock runs from the mark. The
    // anchor is taken after the player was started, so that time is not counted as played.
    point_us = mark.time_us;
    anchor_us = g_get_monotonic_time();
    if (!tick_connection.connected())
    {
        tick_connection = Glib::signal_timeout().connect(sigc::mem_fun(*this, &TimeShift::on_tick), tick_ms);
    }
}

void TimeShift::step(int step_ms)
{
    const int64_t now_us = g_get_monotonic_time();
    const int64_t target = get_point(now_us) + step_ms * 1000LL;
    // With live at 99 s the limit is 91 s: from 84 s a 10 s step forward aims at 94 s and goes
    // live instead.
    if (target > now_us - live_lag_us - live_margin_us)
    {
        go_live();
        return;
    }
    // A held picture has no file player to seek in, so start() opens one, which also ends the
    // pause.
    if (frozen)
    {
        point_us = target;
        start(point_us);
        return;
    }
    const LiveBufferState::Extent extent = buffer->get_extent();
    const LiveBufferState::Mark mark = buffer->find_mark(std::max(target, extent.start_us + start_margin_us));
    window.get_engine()->seek_position(static_cast<int>(mark.offset * 65535 / std::max<int64_t>(1, extent.end_offset)));
    point_us = mark.time_us;
    anchor_us = now_us;
}

void TimeShift::go_live()
{
    // The "Live" button calls this directly, so it must do nothing when there is no shift.
    if (!is_shifted())
    {
        return;
    }
    g_message("Time shift: back to live");
    end_shift();
    // A held player's pipe dropped what came meanwhile: a new player starts at live.
    window.stop_engine();
    StreamManager& streams = core.get_stream_manager();
    if (streams.has_display_stream())
    {
        window.play(streams.get_display_stream().get_filename());
    }
}

void TimeShift::end_shift()
{
    // Leaves the player alone, as set_paused() needs when the held one plays on. get_state_text()
    // is empty by the time the event is posted; a running timer stops itself at its next tick.
    buffer.reset();
    frozen = false;
    paused = false;
    state_text.clear();
    bar.show_live();
    core.get_events().post(EventKind::STATE_CHANGED);
}

bool TimeShift::check_player()
{
    Engine* engine = window.get_engine();
    if (is_shifted())
    {
        // A player on the file ends when it reaches the file's end.
        if (engine->is_running())
        {
            return false;
        }
        go_live();
        return true;
    }
    if (is_live())
    {
        bar.show_live();
    }
    else
    {
        bar.hide();
    }
    return false;
}

// The bar and texts follow the clock; a point the buffer has given up is
// caught up with.
bool TimeShift::on_tick()
{
    if (!is_shifted())
    {
        // start() and show_state() connect a new timer only once this one is disconnected.
        tick_connection.disconnect();
        return false;
    }
    show_state();
    return true;
}

void TimeShift::show_state()
{
    if (!is_shifted())
    {
        return;
    }
    // Holding the live picture does not pass through start(), so the timer may not run yet.
    if (!tick_connection.connected())
    {
        tick_connection = Glib::signal_timeout().connect(sigc::mem_fun(*this, &TimeShift::on_tick), tick_ms);
    }
    const int64_t now_us = g_get_monotonic_time();
    const LiveBufferState::Extent extent = buffer->get_extent();
    // The buffer's start moves on while the point lags. A step of 0 keeps the target, which step()
    // then raises to just after the start. A held picture reads no file and can wait for start().
    if (!frozen && get_point(now_us) < extent.start_us)
    {
        step(0);
    }
    const int64_t live_us = now_us - live_lag_us;
    // The bar's scale begins at the buffer's start: start 40 s, live 100 s and point 85 s give
    // 45000 of 60000 ms.
    const int64_t span_us = std::max<int64_t>(1, live_us - extent.start_us);
    bar.show(0, static_cast<int>(std::clamp<int64_t>(get_point(now_us) - extent.start_us, 0, span_us) / 1000),
             static_cast<int>(span_us / 1000), paused);
    const Glib::ustring text = paused ? Glib::ustring::compose(" (%1)", _("paused"))
                                      : Glib::ustring::compose(" (%1)", format_delay(get_delay_ms(now_us)));
    // The text changes at most with the full second, while the timer ticks four times as often, so
    // most ticks leave the title alone.
    if (text == state_text)
    {
        return;
    }
    state_text = text;
    StreamManager& streams = core.get_stream_manager();
    const Glib::ustring title = strip_controls(streams.get_display_channel().get_text()) + state_text;
    window.set_title("Quiva - " + title);
    window.set_status_text(title);
}
