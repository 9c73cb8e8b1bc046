#ifndef QUIVA_UI_TIME_SHIFT_H
#define QUIVA_UI_TIME_SHIFT_H

#include <glibmm/ustring.h>
#include <gtkmm/window.h>
#include <memory>
#include <sigc++/connection.h>

class Core;
class LiveBufferState;
class MainWindow;
class TimeShiftBar;

// Live television paused and played from the display's live buffer. Space
// holds the live picture while the buffer fills, and plays on from it with
// a player on the buffer's file; Left and Right step 10 s, Down and Up 1 min,
// End or the bar's "Live" button go back to the live picture, as does a
// step that would come near it or a player that reaches the buffer's end. A
// channel change ends it with the buffer. Takes its keys before the main
// window does. GTK main thread only.
class TimeShift
{
public:
    TimeShift(MainWindow& window, Core& core, TimeShiftBar& bar);
    ~TimeShift();
    TimeShift(const TimeShift&) = delete;
    TimeShift& operator=(const TimeShift&) = delete;

    // What the title and status line add to the channel: " (paused)",
    // " (−00:20)", or nothing while live.
    Glib::ustring get_state_text() const;
    bool is_shifted() const;
    // The main window's timer: a shifted player that has ended gives way
    // to the live picture (true then); the bar follows what plays.
    bool check_player();

private:
    bool on_key_press(GdkEventKey* event);
    bool on_live_key(guint keyval);
    bool on_shifted_key(guint keyval);
    // Over to the buffer's file, from the moment point_us of the stream.
    void start(int64_t point_us);
    void step(int step_ms);
    void set_paused(bool paused);
    void go_live();
    // Live again, with the player that plays.
    void end_shift();
    bool on_tick();
    // The moment of the stream that shows now (monotonic, as the buffer's
    // marks), and how far behind live that is.
    int64_t get_point(int64_t now_us) const;
    int get_delay_ms(int64_t now_us) const;
    void show_state();
    bool is_live() const;
    std::shared_ptr<const LiveBufferState> get_display_buffer() const;

    MainWindow& window;
    Core& core;
    TimeShiftBar& bar;
    // The buffer being played, or whose live picture is held; null while live.
    std::shared_ptr<const LiveBufferState> buffer;
    // The live picture is held (Space on live TV); the file plays otherwise.
    bool frozen;
    bool paused;
    // The stream's moment at anchor_us; it moves on with the clock unless paused.
    int64_t point_us;
    int64_t anchor_us;
    Glib::ustring state_text;
    sigc::connection key_connection;
    sigc::connection live_connection;
    sigc::connection tick_connection;
};

#endif
